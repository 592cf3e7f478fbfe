// PaceClock.h - when the next picture of a port is due, from the stream's
// frame rate, the speed step and the play mode. Pure arithmetic on a
// steady-clock time given by the caller, so that it can be tested without
// waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace viz {

class PaceClock {
public:
    using Clock = std::chrono::steady_clock;

    // Frame rate 0 or above 240 counts as 25.
    void setFrameRate(int32_t framesPerSecond);
    void setSpeed(int32_t step) { speed_ = step; }
    void setMode(int32_t mode) { mode_ = mode; }
    int32_t frameRate() const { return frameRate_; }

    // Time between two pictures at the current rate and speed.
    Clock::duration interval() const;

    // When the next picture may be presented, `backlog` frames queued
    // behind it. Lowest latency and a backlog beyond the mode's bound mean
    // now. The result is never earlier than `now` minus one interval, so a
    // stall does not make a burst.
    Clock::time_point due(Clock::time_point now, size_t backlog) const;

    // The picture due at `at` was presented (the due time, not the time of
    // waking, so that late wake-ups do not push later pictures back).
    void presented(Clock::time_point at);

    // Forget the last presentation (after pause, stop or a step).
    void restart() { started_ = false; }

private:
    int32_t frameRate_ = 25;
    int32_t speed_ = 0;
    int32_t mode_ = 0;
    bool started_ = false;
    Clock::time_point last_{};
};

}  // namespace viz
