/*
 * Asks glibc to give freed heap pages back, at a limited rate shared by all callers in the
 * process.
 */
#include "engine/memory/HeapTrim.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace viz {

void trimHeapAfterBacklog() {
#if defined(__GLIBC__)
    // Halved so that now - last cannot overflow on the first call, which therefore passes the
    // one-second test.
    static std::atomic<int64_t> lastTrimMs{INT64_MIN / 2};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = lastTrimMs.load(std::memory_order_relaxed);
    if (now - last < 1000 || !lastTrimMs.compare_exchange_strong(last, now)) {
        return;  // another port trimmed a moment ago, or is trimming
    }
    malloc_trim(0);
#endif
}

}  // namespace viz
