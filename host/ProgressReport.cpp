/*
 * Draws a progress line on stderr that overwrites itself, and prints the closing summary there
 * too. Update() limits how often the line is redrawn and refreshes a rate measured since a moving
 * mark. Note() and Finish() erase the line before they print, and drawn_ tells them whether there
 * is one. Start() resets the clock and the mark together, so calling it again begins a fresh
 * measurement.
 */
#include "ProgressReport.h"

#include <cstdio>

namespace {

double PerSecond(uint64_t count, double seconds) {
    return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
}

}  // namespace

ProgressReport::ProgressReport(bool terminal) : terminal_(terminal) { Start(); }

void ProgressReport::Start() {
    start_ = std::chrono::steady_clock::now();
    lastDraw_ = start_;
    rateMark_ = start_;
    rateMarkShown_ = 0;
    rate_ = 0.0;
}

double ProgressReport::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressReport::Update(const PlayCounts &counts, bool force) {
    if (!terminal_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A forced draw also moves lastDraw_, so the next ordinary one waits 200 ms from it.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(200))
        return;
    lastDraw_ = now;
    const double sinceMark = std::chrono::duration<double>(now - rateMark_).count();
    // With 90 pictures at the mark and 120 shown 1.2 s later, the rate becomes 30 / 1.2 = 25.0 and
    // is redrawn unchanged until another second has passed.
    if (sinceMark >= 1.0) {
        rate_ = PerSecond(counts.shown - rateMarkShown_, sinceMark);
        rateMark_ = now;
        rateMarkShown_ = counts.shown;
    } else if (rateMark_ == start_) {
        rate_ = PerSecond(counts.shown, sinceMark);  // the first second
    }
    std::fprintf(stderr, "\r\033[Kfed %llu  shown %llu  dropped %llu  %.1f pictures/s",
                 static_cast<unsigned long long>(counts.fed),
                 static_cast<unsigned long long>(counts.shown),
                 static_cast<unsigned long long>(counts.dropped), rate_);
    std::fflush(stderr);
    drawn_ = true;
}

std::string ProgressReport::SummaryLine(const PlayCounts &counts, double seconds) {
    char line[256];
    std::snprintf(
        line, sizeof line,
        "ryplay: summary: frames fed %llu, pictures shown %llu, frames dropped %llu, "
        "%.1f pictures/s, %.2f s",
        static_cast<unsigned long long>(counts.fed), static_cast<unsigned long long>(counts.shown),
        static_cast<unsigned long long>(counts.dropped), PerSecond(counts.shown, seconds), seconds);
    return line;
}

void ProgressReport::Note(const std::string &text) {
    // Only Update() on a terminal sets drawn_, so redirected output gets no escape codes.
    if (drawn_)
        std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
    std::fprintf(stderr, "ryplay: %s\n", text.c_str());
    std::fflush(stderr);
}

void ProgressReport::Finish(const PlayCounts &counts, double seconds) {
    if (drawn_)
        std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "%s\n", SummaryLine(counts, seconds).c_str());
    std::fflush(stderr);
}
