/*
 * Computes when a file's next picture is due from the timestamp step since the last presented one,
 * and whether a late picture goes unshown.
 */
#include "engine/file/FileClock.h"

namespace viz {

FileClock::Clock::time_point FileClock::due(Clock::time_point now, uint32_t timestamp,
                                            int32_t speed, int32_t frameRate) const {
    if (!started_) {
        return now;
    }
    // Signed 64-bit arithmetic makes a step back come out negative instead of wrapping to a huge
    // unsigned step.
    int64_t micros =
        (static_cast<int64_t>(timestamp) - static_cast<int64_t>(lastTimestamp_)) * 1000;
    if (micros < 0 || micros > std::chrono::microseconds(kMaxStep).count()) {
        micros = 1000000 / (frameRate > 0 ? frameRate : 25);
    }
    // A 40 ms step becomes 10 ms at speed 2 and 80 ms at speed -1.
    if (speed > 0) {
        micros >>= speed;
    } else if (speed < 0) {
        micros <<= -speed;
    }
    const Clock::time_point next = last_ + std::chrono::microseconds(micros);
    const Clock::time_point earliest = now - kMaxLag;
    return next < earliest ? earliest : next;
}

void FileClock::presented(Clock::time_point at, uint32_t timestamp) {
    last_ = at;
    lastTimestamp_ = timestamp;
    started_ = true;
}

bool FileClock::skipShow(Clock::time_point now, Clock::time_point due) const {
    return started_ && now - due > kLate && now - lastShown_ < kShowGap;
}

}  // namespace viz
