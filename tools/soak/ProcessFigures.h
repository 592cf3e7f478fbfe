// ProcessFigures.h - what the soak watches of its own process: resident
// memory, open descriptors and threads, read from /proc, and the bytes the
// allocator has handed out (resident memory also counts what it keeps in
// reserve, which grows with threads that come and go).
#pragma once

#include <cstdint>

namespace soak {

struct ProcessFigures {
    int64_t rssKb = 0;
    int64_t descriptors = 0;
    int64_t threads = 0;
    int64_t heapKb = 0;  // in use, as glibc's allocator (or the sanitizer's) counts it
};

ProcessFigures readProcessFigures();

}  // namespace soak
