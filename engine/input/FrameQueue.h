// FrameQueue.h - a port's input queue, bounded in frames and in bytes.
// Not locked itself: the port guards it with its own mutex, which also
// covers the state the worker waits on.
#pragma once

#include <cstddef>
#include <deque>

#include "engine/input/EncodedFrame.h"

namespace viz {

class FrameQueue {
public:
    FrameQueue(size_t maxFrames, size_t maxBytes) : maxFrames_(maxFrames), maxBytes_(maxBytes) {}

    // False, and the frame stays with the caller, when it would not fit.
    bool push(EncodedFrame &frame);

    // Drops every queued frame but keeps flush markers: a queue that is not
    // drained does this before a key frame, so that it holds one group of
    // pictures, the frames since the last key frame.
    void dropFrames();

    // Empties the queue, then queues one flush marker.
    void clearWithFlush();

    bool pop(EncodedFrame &frame);
    bool empty() const { return frames_.empty(); }
    bool frontIsFlush() const {
        return !frames_.empty() && frames_.front().kind == EncodedFrame::Kind::Flush;
    }
    // A key frame is queued (behind which the decoder starts again).
    bool holdsKeyFrame() const;
    size_t frames() const { return frames_.size(); }
    size_t bytes() const { return bytes_; }

private:
    size_t maxFrames_;
    size_t maxBytes_;
    size_t bytes_ = 0;
    std::deque<EncodedFrame> frames_;
};

}  // namespace viz
