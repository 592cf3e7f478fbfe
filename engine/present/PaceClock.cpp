/*
 * Works out when a picture is due by adding a paced step to the time of the last presentation.
 * due() relies on what presented() stored, so the two must alternate, picture by picture; after
 * restart() the next picture is due at once.
 */
#include "engine/present/PaceClock.h"

#include <algorithm>

#include "VEDAVizozuDefs.h"

namespace viz {

void PaceClock::setFrameRate(int32_t framesPerSecond) {
    frameRate_ = (framesPerSecond <= 0 || framesPerSecond > 240) ? 25 : framesPerSecond;
}

PaceClock::Clock::duration PaceClock::atSpeed(int64_t micros) const {
    // Halved or doubled per speed step.
    if (speed_ > 0) {
        // At speed 1 a step of 40000 microseconds becomes 20000; at -1 it becomes 80000.
        micros >>= speed_;
    } else if (speed_ < 0) {
        micros <<= -speed_;
    }
    return std::chrono::microseconds(micros);
}

PaceClock::Clock::duration PaceClock::interval() const { return atSpeed(1000000 / frameRate_); }

// At 25 frames per second four intervals are 160 ms, so 1000 applies; at 2 they are 2000 ms.
int64_t PaceClock::maxStepMs() const { return std::max<int64_t>(1000, 4 * 1000 / frameRate_); }

// A stamp of 30 after 4294967290 is a step of 36 ms.
PaceClock::Clock::duration PaceClock::intervalTo(uint32_t timestampMs) const {
    // The unsigned difference read as signed: a wrap-around is a step forward.
    const auto step = static_cast<int32_t>(timestampMs - lastTimestamp_);
    if (started_ && step > 0 && step <= maxStepMs()) {
        return atSpeed(int64_t{step} * 1000);
    }
    return interval();
}

PaceClock::Clock::time_point PaceClock::due(Clock::time_point now, size_t backlog,
                                            uint32_t timestampMs) const {
    if (mode_ == RY_PLAY_LOW_LATENCY || !started_) {
        return now;
    }
    if (backlog > backlogBound() || (catchingUp_ && backlog > 0)) {
        return now;
    }
    const Clock::duration step = intervalTo(timestampMs);
    const Clock::time_point next = last_ + step;
    const Clock::time_point earliest = now - step;
    // With 40 ms steps and a last presentation 500 ms ago, next lies 460 ms back and is raised to
    // 40 ms back.
    return next < earliest ? earliest : next;
}

size_t PaceClock::backlogBound() const {
    return mode_ == RY_PLAY_SMOOTH ? RY_SMOOTH_BACKLOG : RY_BUFFERED_BACKLOG;
}

void PaceClock::presented(Clock::time_point at, uint32_t timestampMs, size_t backlog) {
    last_ = at;
    lastTimestamp_ = timestampMs;
    started_ = true;
    catchingUp_ =
        mode_ != RY_PLAY_LOW_LATENCY && (backlog > backlogBound() || (catchingUp_ && backlog > 0));
}

}  // namespace viz
