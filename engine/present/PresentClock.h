// PresentClock.h - when a port's presenter presents its next picture. A
// live port keeps its stream's pace (LivePace, over PaceClock); a record
// file keeps the file's own timestamps (FilePace, engine/file/). The port
// chooses its clock; the presenter thread uses it under the port's lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/present/PaceClock.h"

namespace viz {

class PresentClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PresentClock() = default;

    // The port's frame rate, speed step and play mode, given before due().
    virtual void configure(int32_t frameRate, int32_t speed, int32_t mode) = 0;
    // The frame rate in use (0 or above 240 counts as 25).
    virtual int32_t frameRate() const = 0;
    // Forget the last presentation: the port drains again after a pause, a
    // stop or a step.
    virtual void restart() = 0;

    // When the next picture may be presented: `paceStamp` is the stamp a
    // live stream paces it by, `timestamp` its own; `backlog` frames wait
    // behind it.
    virtual Clock::time_point due(Clock::time_point now, size_t backlog, uint32_t paceStamp,
                                  uint32_t timestamp) const = 0;

    // The picture due at `due` is presented at `now`. False when its showing
    // is skipped (the output cannot keep up); it is presented all the same.
    virtual bool presented(Clock::time_point now, Clock::time_point due, size_t backlog,
                           uint32_t paceStamp, uint32_t timestamp) = 0;

    // A picture's showing (the output and the draw callback) ended at `end`.
    virtual void shown(Clock::time_point end) { (void)end; }
};

// A live stream's pace: see PaceClock.
class LivePace final : public PresentClock {
public:
    void configure(int32_t frameRate, int32_t speed, int32_t mode) override {
        pace_.setFrameRate(frameRate);
        pace_.setSpeed(speed);
        pace_.setMode(mode);
    }
    int32_t frameRate() const override { return pace_.frameRate(); }
    void restart() override { pace_.restart(); }
    Clock::time_point due(Clock::time_point now, size_t backlog, uint32_t paceStamp,
                          uint32_t) const override {
        return pace_.due(now, backlog, paceStamp);
    }
    bool presented(Clock::time_point, Clock::time_point due, size_t backlog, uint32_t paceStamp,
                   uint32_t) override {
        pace_.presented(due, paceStamp, backlog);
        return true;
    }

private:
    PaceClock pace_;
};

}  // namespace viz
