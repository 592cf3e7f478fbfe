// The progress line on a terminal and the summary line at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct PlayCounts {
    uint64_t fed = 0;      // frames handed to RyInputData
    uint64_t shown = 0;    // pictures reported by the position callback
    uint64_t dropped = 0;  // frames the library or the engine refused
};

class ProgressReport {
public:
    // terminal: whether to draw the progress line at all.
    explicit ProgressReport(bool terminal);

    void Start();
    // Redraws the line, at most five times a second unless force.
    void Update(const PlayCounts &counts, bool force = false);
    // Prints "ryplay: text" on a line of its own; the progress line follows.
    void Note(const std::string &text);
    // Clears the line and prints the summary on stderr; seconds is the
    // playing time the rate is taken over.
    void Finish(const PlayCounts &counts, double seconds);

    double Seconds() const;
    static std::string SummaryLine(const PlayCounts &counts, double seconds);

private:
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    // The line's rate is that of the last second or so, not the average.
    std::chrono::steady_clock::time_point rateMark_;
    uint64_t rateMarkShown_ = 0;
    double rate_ = 0.0;
};
