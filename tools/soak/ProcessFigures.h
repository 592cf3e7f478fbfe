// ProcessFigures.h - what the soak watches of its own process: resident
// memory, open descriptors and threads, read from /proc.
#pragma once

#include <cstdint>

namespace soak {

struct ProcessFigures {
    int64_t rssKb = 0;
    int64_t descriptors = 0;
    int64_t threads = 0;
};

ProcessFigures readProcessFigures();

}  // namespace soak
