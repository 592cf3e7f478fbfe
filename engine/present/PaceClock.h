// PaceClock.h - when the next picture of a stream is due, from the
// pictures' timestamps (milliseconds), the frame rate where the timestamps
// say nothing usable, the speed step and the play mode. Pure arithmetic on
// a steady-clock time given by the caller, so that it can be tested without
// waiting; a port's presenter and a record file's player use it alike: ask
// due() with the next picture's timestamp, present it, tell presented().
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

    // Time between two pictures at the frame rate and speed.
    Clock::duration interval() const;

    // Time from the last presented picture to one stamped `timestampMs`, at
    // the speed: the timestamps' difference when it is a step forward of at
    // most maxStepMs(), else (no timestamps, a repeat, a step back or a jump)
    // interval(). Timestamps wrap around at 2^32 ms.
    Clock::duration intervalTo(uint32_t timestampMs) const;

    // The longest timestamp step paced as it stands: 1 s or four frame
    // intervals, whichever is longer.
    int64_t maxStepMs() const;

    // When the picture stamped `timestampMs` may be presented, `backlog`
    // frames queued behind it. Lowest latency, the first picture after a
    // restart and a backlog beyond the mode's bound mean now, and so does
    // any backlog while catching up (see presented()). The result is never
    // earlier than `now` minus one step, so a stall does not make a burst.
    Clock::time_point due(Clock::time_point now, size_t backlog, uint32_t timestampMs) const;

    // The picture stamped `timestampMs`, due at `at`, was presented (the due
    // time, not the time of waking, so that late wake-ups do not push later
    // pictures back, and the pace keeps to the timestamps without drift),
    // `backlog` frames behind it. A backlog beyond the mode's bound starts
    // catching up, which lasts until no frame is queued behind a picture:
    // pacing the rest of the backlog would keep its delay for good.
    void presented(Clock::time_point at, uint32_t timestampMs, size_t backlog = 0);

    // Forget the last presentation (after pause, stop or a step).
    void restart() { started_ = catchingUp_ = false; }

    bool catchingUp() const { return catchingUp_; }

private:
    Clock::duration atSpeed(int64_t micros) const;
    size_t backlogBound() const;

    int32_t frameRate_ = 25;
    int32_t speed_ = 0;
    int32_t mode_ = 0;
    bool started_ = false;
    bool catchingUp_ = false;
    Clock::time_point last_{};
    uint32_t lastTimestamp_ = 0;
};

}  // namespace viz
