/*
 * Frames leave in the order they came, and a running byte total moves with the deque, so push can
 * refuse by count or by size without walking the queue.
 */
#include "engine/input/FrameQueue.h"

#include <utility>

namespace viz {

bool FrameQueue::push(EncodedFrame &frame) {
    // Read before the move below, which leaves the caller's frame empty.
    const size_t size = frame.data.size();
    if (frames_.size() >= maxFrames_ || bytes_ + size > maxBytes_) {
        return false;
    }
    bytes_ += size;
    frames_.push_back(std::move(frame));
    return true;
}

void FrameQueue::dropFrames() {
    std::deque<EncodedFrame> kept;
    for (EncodedFrame &frame : frames_) {
        if (frame.kind == EncodedFrame::Kind::Flush) {
            kept.push_back(std::move(frame));
        }
    }
    frames_.swap(kept);
    // Kept flush markers count as no bytes; a queued drain marker is dropped with the frames.
    bytes_ = 0;
}

void FrameQueue::clearWithFlush() {
    frames_.clear();
    bytes_ = 0;
    EncodedFrame marker;
    marker.kind = EncodedFrame::Kind::Flush;
    frames_.push_back(std::move(marker));
}

bool FrameQueue::holdsKeyFrame() const {
    for (const EncodedFrame &frame : frames_) {
        if (frame.kind == EncodedFrame::Kind::Video && frame.keyFrame) {
            return true;
        }
    }
    return false;
}

bool FrameQueue::pop(EncodedFrame &frame) {
    if (frames_.empty()) {
        return false;
    }
    frame = std::move(frames_.front());
    frames_.pop_front();
    // The size comes from the frame handed out, since the move has already emptied the queued one.
    bytes_ -= frame.data.size();
    return true;
}

}  // namespace viz
