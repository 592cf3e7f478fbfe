#include "engine/memory/HeapTrim.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#endif

namespace viz {
namespace {

#if defined(__GLIBC__)
// Any of these, set by the host, turns glibc's raising off already.
bool hostSetThresholds() {
    static const char *const kVariables[] = {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_",
                                             "MALLOC_TOP_PAD_", "MALLOC_MMAP_MAX_"};
    for (const char *name : kVariables) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    static const char *const kTunables[] = {"glibc.malloc.mmap_threshold",
                                            "glibc.malloc.trim_threshold", "glibc.malloc.top_pad",
                                            "glibc.malloc.mmap_max"};
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    for (const char *name : kTunables) {
        if (tunables != nullptr && std::strstr(tunables, name) != nullptr) {
            return true;
        }
    }
    return false;
}
#endif

}  // namespace

void trimHeapAfterBacklog() {
#if defined(__GLIBC__)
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

void holdHeapThresholds() {
#if defined(__GLIBC__)
    constexpr int kMapped = 1 << 20;  // blocks from this size on get a mapping of their own
    if (!hostSetThresholds()) {
        mallopt(M_MMAP_THRESHOLD, kMapped);
        mallopt(M_TRIM_THRESHOLD, 2 * kMapped);  // glibc's own ratio
    }
#endif
}

}  // namespace viz
