/*
 * Takes one snapshot of the calling process for the soak's growth checks. Two figures come from
 * /proc/self/status, one from a directory listing, and the heap from the sanitizer runtime or
 * glibc, chosen at compile time.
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

#include <fstream>
#include <string>

namespace soak {
namespace {

// The colon check keeps a longer field name with the same beginning from matching. "VmRSS:  5120
// kB" gives 5120, as stoll stops at the unit; -1 means no such field.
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
    // glibc counts blocks it maps separately in hblkhd, outside uordblks, so both are needed.
    const struct mallinfo2 heap = mallinfo2();
    const auto heapBytes = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
#endif
    return ProcessFigures{statusField("VmRSS"), countDescriptors(), statusField("Threads"),
                          heapBytes / 1024};
}

}  // namespace soak
