#include "engine/present/PaceClock.h"

#include "VEDAVizozuDefs.h"

namespace viz {

void PaceClock::setFrameRate(int32_t framesPerSecond) {
    frameRate_ = (framesPerSecond <= 0 || framesPerSecond > 240) ? 25 : framesPerSecond;
}

PaceClock::Clock::duration PaceClock::interval() const {
    // One frame at speed 0 in microseconds, halved or doubled per step.
    int64_t micros = 1000000 / frameRate_;
    if (speed_ > 0) {
        micros >>= speed_;
    } else if (speed_ < 0) {
        micros <<= -speed_;
    }
    return std::chrono::microseconds(micros);
}

PaceClock::Clock::time_point PaceClock::due(Clock::time_point now, size_t backlog) const {
    if (mode_ == RY_PLAY_LOW_LATENCY || !started_) {
        return now;
    }
    const size_t bound = mode_ == RY_PLAY_SMOOTH ? RY_SMOOTH_BACKLOG : RY_BUFFERED_BACKLOG;
    if (backlog > bound) {
        return now;
    }
    const Clock::time_point next = last_ + interval();
    const Clock::time_point earliest = now - interval();
    return next < earliest ? earliest : next;
}

void PaceClock::presented(Clock::time_point at) {
    last_ = at;
    started_ = true;
}

}  // namespace viz
