/*
 * Reads the process's own figures from /proc and from the allocator into one ProcessFigures, and
 * judges a series of one such figure for growth. A figure that /proc does not yield comes out as
 * -1. The judging keeps no state: the caller gathers the samples, oldest first, and hands them
 * over with the slack it allows.
 */
#include "ProcessFigures.h"

#include <dirent.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstddef>
// The sanitizer runtimes' count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define RY_SANITIZER_HEAP 1
#endif

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

namespace soak {
namespace {

// The colon check keeps a name from matching a longer one; stoll skips the blanks before the
// number and stops at a unit behind it.
int64_t statusField(const std::string &name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
            line[name.size()] == ':') {
            return std::stoll(line.substr(name.size() + 1));
        }
    }
    return -1;
}

int64_t countDescriptors() {
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    int64_t count = 0;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

}  // namespace

ProcessFigures readProcessFigures() {
#ifdef RY_SANITIZER_HEAP
    const auto heapBytes = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    const auto heapBytes = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
#endif
    return ProcessFigures{statusField("VmRSS"), countDescriptors(), statusField("Threads"),
                          heapBytes / 1024};
}

Growth judgeGrowth(const std::vector<int64_t> &samples, int64_t slack) {
    if (samples.size() < 8) {
        return Growth{};
    }
    // With 8 samples a quarter is 2: early is the largest of samples 1 and 2, late the smallest of
    // 6 and 7, counted from 0.
    const auto first = samples.begin() + 1;  // warm-up
    const auto quarter = static_cast<std::ptrdiff_t>(samples.size() / 4);
    const int64_t early = *std::max_element(first, first + quarter);
    const int64_t late = *std::min_element(samples.end() - quarter, samples.end());
    if (late > early + slack) {
        return Growth{true, early, late};
    }
    const auto half = static_cast<std::ptrdiff_t>(samples.size() / 2);
    // With 8 samples this holds 5 to 7 against 1 to 3.
    const int64_t plateau = *std::max_element(first, samples.begin() + half);
    const int64_t end = *std::min_element(samples.end() - kEndSamples, samples.end());
    return Growth{end > plateau + slack, plateau, end};
}

}  // namespace soak
