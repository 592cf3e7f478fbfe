// DecodeTimeline.h - decoding timestamps for video frames that carry only
// their presentation time (the host's wordA) and arrive in decoding order,
// B-frames included. The stream's reorder depth R is read from its first
// frames: the most frames any of them comes before its place in
// presentation order. The i-th decoding time is then the (i - R)-th
// smallest presentation time, and the first R are placed before the
// smallest at the spacing of the first presentation times, so that
// decoding times are evenly spaced for an even stream, increasing, and
// never after a frame's own presentation. The first picture is presented
// delay() after the first decoding time: 0 for a stream without B-frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace viz {

class DecodeTimeline {
public:
    static constexpr size_t kMaxReorder = 15;

    explicit DecodeTimeline(int64_t frameInterval)
        : interval_(frameInterval > 0 ? frameInterval : 40) {}

    // Reads the stream's order from the presentation times of its first
    // frames, in decoding order; before the first next().
    void start(const std::vector<int64_t> &lead) {
        // Presentation order; equal times keep their decoding order.
        std::vector<size_t> order(lead.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lead[a] < lead[b]; });
        sorted_.clear();
        reorder_ = 0;
        for (size_t place = 0; place < order.size(); ++place) {
            sorted_.push_back(lead[order[place]]);
            reorder_ = std::max(reorder_, order[place] > place ? order[place] - place : 0);
        }
        reorder_ = std::min({reorder_, kMaxReorder, sorted_.empty() ? 0 : sorted_.size() - 1});
        std::vector<int64_t> steps;
        for (size_t i = 1; i < sorted_.size(); ++i) {
            if (sorted_[i] > sorted_[i - 1]) {
                steps.push_back(sorted_[i] - sorted_[i - 1]);
            }
        }
        if (!steps.empty()) {
            std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
            interval_ = steps[steps.size() / 2];
        }
        delay_ = reorder_ == 0 ? 0 : sorted_[reorder_] - sorted_[0];
        if (delay_ <= 0 && reorder_ > 0) {
            delay_ = static_cast<int64_t>(reorder_) * interval_;  // equal times: spread them
        }
    }

    // The smallest presentation time of the first frames: the file's zero.
    int64_t firstPresentation() const { return sorted_.empty() ? 0 : sorted_.front(); }
    // From the first decoding time to the first presentation.
    int64_t delay() const { return delay_; }
    // The frame interval: the median step between presentation times.
    int64_t interval() const { return interval_; }

    // Decoding time of the next frame; `pts` is raised when a stream breaks
    // the order its first frames showed, so that the muxer is never handed
    // pts < dts.
    int64_t next(int64_t &pts) {
        pending_.push(pts);
        int64_t dts = 0;
        if (count_ < reorder_) {
            dts = sorted_[count_] - delay_;
        } else {
            dts = pending_.top();
            pending_.pop();
        }
        if (count_ > 0 && dts <= last_) {
            dts = last_ + 1;
        }
        ++count_;
        if (pts < dts) {
            pts = dts;
        }
        last_ = dts;
        return dts;
    }

private:
    int64_t interval_;
    std::vector<int64_t> sorted_;
    size_t reorder_ = 0;
    int64_t delay_ = 0;
    int64_t last_ = 0;
    size_t count_ = 0;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> pending_;
};

}  // namespace viz
