// ryplay rtsp://...: a camera played live through libRYDisplay.so.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "LiveSession.h"
#include "Options.h"

// The time from an access unit's last packet to its picture shown, by the
// picture's timestamp.
class LatencyWatch : public PictureWatcher {
public:
    using Clock = std::chrono::steady_clock;

    void Arrived(uint32_t timestampMs, Clock::time_point arrival);
    void Shown(uint32_t position) override;

    struct Figures {
        size_t count = 0;
        double minMs = 0, medianMs = 0, p99Ms = 0, maxMs = 0;
    };
    Figures Take() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, Clock::time_point>> waiting_;  // fed, not yet shown
    std::vector<double> latencies_;
};

// Plays options.input, a camera's URL; returns the exit status.
int PlayCamera(const Options &options);
