// FileClock.h - when the next picture of a record file is due: the file's
// own timestamps, scaled by the speed step, from the last presented picture
// on; and whether a late picture's showing is skipped. Pure arithmetic on
// steady-clock times given by the caller, so that it can be tested without
// waiting.
#pragma once

#include <chrono>
#include <cstdint>

namespace viz {

class FileClock {
public:
    using Clock = std::chrono::steady_clock;

    // A timestamp step back, or forward by more than this, is a cut in the
    // file: the picture follows one frame interval after the last.
    static constexpr std::chrono::milliseconds kMaxStep{10000};
    // A picture is never due earlier than this before now, so that a stall
    // (a slow decode, a pause of the machine) does not make a burst.
    static constexpr std::chrono::milliseconds kMaxLag{200};
    // A picture later than this is presented without being shown...
    static constexpr std::chrono::milliseconds kLate{25};
    // ...unless the last showing ended this long ago.
    static constexpr std::chrono::milliseconds kShowGap{100};

    // When the picture with `timestamp` (ms) is due at speed step `speed`
    // (2^speed times the file's pace); now for the first after restart().
    Clock::time_point due(Clock::time_point now, uint32_t timestamp, int32_t speed,
                          int32_t frameRate) const;

    // The picture due at `at` was presented.
    void presented(Clock::time_point at, uint32_t timestamp);
    // A picture's showing (the output and the draw callback) ended at `end`.
    void shown(Clock::time_point end) { lastShown_ = end; }

    // Whether the picture due at `due` is presented without being shown:
    // the output cannot keep up.
    bool skipShow(Clock::time_point now, Clock::time_point due) const;

    // Forget the last presentation (after pause, stop or a step).
    void restart() { started_ = false; }

private:
    bool started_ = false;
    Clock::time_point last_{};
    uint32_t lastTimestamp_ = 0;
    Clock::time_point lastShown_{};
};

}  // namespace viz
