// DecodeTimeline.h - decoding timestamps for video frames that carry only
// their presentation time (the host's wordA) and arrive in decoding order,
// B-frames included. The i-th decoding time is the (i - kReorder)-th
// smallest presentation time: increasing, and never after the frame's own
// presentation as long as no frame is shown more than kReorder frames
// before its place in the stream. The first kReorder frames are placed one
// frame interval apart, 2 * kReorder intervals before the first key frame:
// leading pictures of an open group of pictures (shown before the key frame
// that comes first) stay after their decoding time.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace viz {

class DecodeTimeline {
public:
    static constexpr int kReorder = 3;

    explicit DecodeTimeline(int64_t frameInterval)
        : interval_(frameInterval > 0 ? frameInterval : 40) {}

    // The first decoding time: where the file's timeline starts.
    int64_t origin(int64_t firstPts) const { return firstPts - 2 * kReorder * interval_; }

    // Decoding time of the next frame; `pts` is raised when a stream breaks
    // the bound above, so that the muxer is never handed pts < dts.
    int64_t next(int64_t &pts) {
        if (count_ == 0) {
            first_ = pts;
        }
        pending_.push(pts);
        int64_t dts = 0;
        if (count_ < kReorder) {
            dts = first_ - (2 * kReorder - count_) * interval_;
        } else {
            dts = pending_.top();
            pending_.pop();
        }
        ++count_;
        if (count_ > 1 && dts <= last_) {
            dts = last_ + 1;
        }
        if (pts < dts) {
            pts = dts;
        }
        last_ = dts;
        return dts;
    }

private:
    int64_t interval_;
    int64_t first_ = 0;
    int64_t last_ = 0;
    int64_t count_ = 0;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> pending_;
};

}  // namespace viz
