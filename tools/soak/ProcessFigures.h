// ProcessFigures.h - what the soak watches of its own process: resident
// memory, open descriptors and threads, read from /proc, and the bytes the
// allocator has handed out (resident memory also counts what it keeps in
// reserve, which grows with threads that come and go), and how a run's
// samples of them are judged for growth.
#pragma once

#include <cstdint>
#include <vector>

namespace soak {

struct ProcessFigures {
    int64_t rssKb = 0;
    int64_t descriptors = 0;
    int64_t threads = 0;
    int64_t heapKb = 0;  // in use, as glibc's allocator (or the sanitizer's) counts it
};

ProcessFigures readProcessFigures();

// How one figure went over a run sampled at even steps.
struct Growth {
    bool grew = false;
    int64_t before = 0;  // the level the end is held against
    int64_t after = 0;   // the level the run ended at
};

// Samples at the end of a run that must all stand above the first half for
// a late rise: fewer would take a spike for one.
constexpr int kEndSamples = 3;

// Whether `samples` grew by more than `slack`: the smallest of the last
// quarter above the largest of the first quarter (a climb through the run),
// or the last kEndSamples above the largest of the first half (a rise late
// in the run, which the quarters miss while the last quarter still holds
// samples of the plateau). A spike that returns is no growth. The first
// sample is warm-up; fewer than 8 samples judge nothing.
Growth judgeGrowth(const std::vector<int64_t> &samples, int64_t slack);

}  // namespace soak
