// ThreadCount.h - the threads of this process, to see that a close ended
// every thread it started.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstddef>
#include <thread>

namespace rytest {

inline size_t threadCount() {
    size_t count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1u : 0u;
        }
        closedir(tasks);
    }
    return count;
}

// Polls until at most `limit` threads run; threads end a little after the
// close that told them to, on the engine's reaper when closed from a callback.
inline bool threadsSettleAt(size_t limit,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (threadCount() > limit) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace rytest
