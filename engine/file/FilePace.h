// FilePace.h - a record file's presentation clock: the file's own
// timestamps at the speed (FileClock), or every picture as soon as it is
// decoded when unpaced; and where the file's clock stands, for its sound.
// Used under the port's lock, by the presenter and by FileSound.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/file/FileClock.h"
#include "engine/present/PresentClock.h"

namespace viz {

class FilePace final : public PresentClock {
public:
    explicit FilePace(bool unpaced) : unpaced_(unpaced) {}

    void configure(int32_t frameRate, int32_t speed, int32_t) override {
        rate_.setFrameRate(frameRate);
        speed_ = speed;
    }
    int32_t frameRate() const override { return rate_.frameRate(); }
    void restart() override {
        clock_.restart();
        anchored_ = false;
    }
    Clock::time_point due(Clock::time_point now, size_t, uint32_t,
                          uint32_t timestamp) const override {
        return unpaced_ ? now : clock_.due(now, timestamp, speed_, rate_.frameRate());
    }
    bool presented(Clock::time_point now, Clock::time_point due, size_t, uint32_t,
                   uint32_t timestamp) override {
        const bool show = !clock_.skipShow(now, due);
        clock_.presented(due, timestamp);
        anchored_ = true;
        anchorMs_ = timestamp;
        anchorAt_ = std::max(due, now);  // a late picture shows late
        return show;
    }
    void shown(Clock::time_point end) override { clock_.shown(end); }

    // The file's position at `now` in milliseconds, at speed step `speed`:
    // the last presented picture's timestamp and the time since. False
    // until the first picture after a (re)start.
    bool position(Clock::time_point now, int32_t speed, double &ms) const {
        if (!anchored_) {
            return false;
        }
        const double elapsedMs = std::chrono::duration<double, std::milli>(now - anchorAt_).count();
        ms = anchorMs_ + elapsedMs * std::exp2(speed);
        return true;
    }

private:
    const bool unpaced_;
    FileClock clock_;
    PaceClock rate_;  // the frame rate for steps the timestamps do not give
    int32_t speed_ = 0;
    bool anchored_ = false;
    uint32_t anchorMs_ = 0;
    Clock::time_point anchorAt_{};
};

}  // namespace viz
