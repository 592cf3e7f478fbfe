// The process's CPU affinity on Linux; every core on other systems and
// where the call fails.
#include <sched.h>

#include <algorithm>
#include <thread>

#include "engine/budget/UsableCores.h"

namespace viz {
namespace {

int everyCore() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace

int usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
    // More cores than a cpu_set_t holds: a set sized for them.
    for (int cores = 2 * CPU_SETSIZE; cores <= 64 * CPU_SETSIZE; cores *= 2) {
        cpu_set_t *large = CPU_ALLOC(cores);
        if (large == nullptr) {
            break;
        }
        const size_t size = CPU_ALLOC_SIZE(cores);
        CPU_ZERO_S(size, large);
        const bool read = sched_getaffinity(0, size, large) == 0;
        const int count = read ? CPU_COUNT_S(size, large) : 0;
        CPU_FREE(large);
        if (read) {
            return std::max(count, 1);
        }
    }
#endif
    return everyCore();
}

}  // namespace viz
