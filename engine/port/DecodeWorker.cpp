/*
 * Takes encoded frames from a port's queue, decodes them and queues the pictures for the
 * presenter. run() holds the port's lock while it picks the next step and drops it for the slow
 * work: flushing, opening, decoding and draining. The port may be reset in such a gap, so the
 * epoch is noted before and compared after, and deliver() throws away pictures of an older one.
 * While playing, the worker is a member of a thread budget shared with others; the decoder is
 * opened with its grant and reopened when the grant or the stream's format changes.
 */
#include "engine/port/DecodeWorker.h"

#include <algorithm>

#include "engine/base/EngineThread.h"
#include "engine/budget/UsableCores.h"
#include "engine/input/HevcSps.h"
#include "engine/memory/HeapTrim.h"

namespace viz {
namespace {

// av_frame_clone takes a new reference to the same picture data, which the vector's user must free
// or pass on; deliver() does. A picture whose clone fails is left out. The sink refers to the
// vector, so it must not outlive it.
StreamDecoder::PictureSink collectInto(std::vector<DecodedPicture> &decoded) {
    return [&decoded](const StreamDecoder::Picture &picture) {
        AVFrame *copy = av_frame_clone(picture.frame);
        if (copy != nullptr) {
            decoded.push_back(
                DecodedPicture{copy, picture.timestamp, picture.keyFrame, picture.paceStamp});
        }
    };
}

}  // namespace

// How long input may pause before held pictures are drained: two frame times, kept within 100 to
// 250 ms. At 25 frames per second that is 80 ms, raised to 100; at 10 it is 200; at 5 it is 400,
// cut to 250. A rate outside 1 to 240 counts as 25.
DecodeWorker::Clock::duration DecodeWorker::idleDelay(int32_t frameRate) {
    const int32_t rate = (frameRate <= 0 || frameRate > 240) ? 25 : frameRate;
    const auto twoFrames = std::chrono::microseconds(2000000 / rate);
    return std::clamp<Clock::duration>(twoFrames, std::chrono::milliseconds(100),
                                       std::chrono::milliseconds(250));
}

// The number asked of the budget, which may grant another. With 8 cores the buffered mode asks for
// 9 and the default case for 4; with 2 cores, 3 and 2.
int DecodeWorker::askedThreads(int32_t mode) {
    const int cores = usableCores();
    switch (mode) {
    case RY_PLAY_SMOOTH:
        return 2;
    case RY_PLAY_BUFFERED:
        // One more than the cores, as libavcodec's own count: a frame thread
        // waits for the rows its references still decode, and the one more
        // keeps every core busy meanwhile.
        return cores + 1;
    default:
        return std::min(cores, 4);  // slice threads: no added delay
    }
}

// Each turn does one step and starts over, because the state may have changed while the lock was
// off. The order matters: a flush marker at the front is obeyed before a decoder is opened or a
// frame is decoded.
void DecodeWorker::run() {
    std::unique_lock<std::mutex> lock(state_.mutex);
    while (!state_.quit) {
        followBudget();
        if (state_.queue.frontIsFlush()) {
            EncodedFrame marker;
            state_.queue.pop(marker);
            lock.unlock();
            decoder_.flush();
            lock.lock();
            continue;
        }
        const bool draining = state_.draining() && codec_ != AV_CODEC_ID_NONE;
        // Opened with the first frame: a port that waits for its camera holds
        // no decoder and none of its threads.
        if (draining && decoderMode_ != decodingMode() && !state_.queue.empty()) {
            // Copied under the lock. If the mode changes while the decoder is being opened, the
            // next turn finds the difference and opens it again.
            const int32_t mode = decodingMode();
            lock.unlock();
            openDecoder(mode);
            lock.lock();
            state_.decoderOpen = true;
            continue;
        }
        if (draining && !state_.queue.empty() &&
            state_.pictures.size() < policy_->pictureBound(state_.mode)) {
            // Measured before the frame is popped, so the peak includes it.
            backlogPeak_ = std::max(backlogPeak_, state_.queue.bytes());
            {
                // The inner scope ends the frame's life before the heap is trimmed below.
                EncodedFrame frame;
                state_.queue.pop(frame);
                lastFrame_ = Clock::now();
                policy_->frameTaken();
                decodeFrame(frame, lock);
            }
            if (state_.queue.empty()) {
                // The heap is trimmed once the queue has run empty, and only if it had grown past
                // the limit since it was last empty.
                const bool trim = backlogPeak_ > kTrimBacklogBytes;
                backlogPeak_ = 0;
                if (trim) {
                    lock.unlock();
                    trimHeapAfterBacklog();
                    lock.lock();
                }
            }
            continue;
        }
        // A decoder can hold back finished pictures until more input comes. When none has come for
        // idleDelay(), they are drained so that the last ones are shown; a frame arriving earlier
        // wakes the wait and is decoded as usual.
        if (draining && state_.queue.empty() && decoder_.holdsPictures()) {
            const auto due = lastFrame_ + idleDelay(state_.frameRate);
            if (Clock::now() >= due) {
                drainHeld(lock);
                continue;
            }
            state_.decodeWake.wait_until(lock, due);
            continue;
        }
        // Frames wait for room among the pictures: the presenter wakes this
        // thread when it takes one, and only then.
        state_.decoderWantsRoom = draining && !state_.queue.empty();
        // No condition is passed: after a wake, even a spurious one, the loop checks everything
        // anew. The lock is held from those checks into the wait, so a change made under it is not
        // missed.
        state_.decodeWake.wait(lock);
    }
    if (member_ != 0) {
        budget_.leave(member_);
        member_ = 0;
    }
}

// Reads the play mode, so the caller holds the port's lock. The policy may answer with another
// mode than the one played.
int32_t DecodeWorker::decodingMode() const { return policy_->decodingMode(state_.mode); }

// Keeps membership in step with playing: member_ is 0 outside the budget, and a port that stops
// gives its share back.
void DecodeWorker::followBudget() {
    const bool plays = state_.playing && codec_ != AV_CODEC_ID_NONE;
    if (plays && member_ == 0) {
        member_ = budget_.join(askedThreads(decodingMode()));
    } else if (!plays && member_ != 0) {
        budget_.leave(member_);
        member_ = 0;
    }
}

void DecodeWorker::openDecoder(int32_t mode) {
    budget_.change(member_, askedThreads(mode));
    // Read before the grant: if shares change between the two calls, the next regrant() sees a
    // newer generation and asks again.
    grantsSeen_ = budget_.generation();
    // Set before usableThreads(), which reads it, and also kept when opening fails, so that run()
    // does not retry the same mode with each turn.
    decoderMode_ = mode;
    const int threads = usableThreads(budget_.grant(member_));
    const int32_t status = decoder_.open(codec_, threads, usesFrameThreads(mode));
    threads_.store(threads, std::memory_order_relaxed);
    format_ = PictureFormat{};
    if (status != RY_OK) {
        decoder_.close();  // nothing can be decoded: frames are taken and dropped
    }
}

// The limit to one applies to slice threads only: a grant of 4 becomes 1 there but stays 4 with
// frame threads.
int DecodeWorker::usableThreads(int granted) const {
    const bool sliceThreads = !usesFrameThreads(decoderMode_);
    return oneSliceThread_ && sliceThreads ? std::min(granted, 1) : granted;
}

// Pictures handed out during the change are collected in decoded. The format is forgotten, so the
// next key frame with a known one sets it afresh.
void DecodeWorker::reopen(int threads, std::vector<DecodedPicture> &decoded) {
    if (decoder_.reopen(threads, collectInto(decoded)) != RY_OK) {
        decoder_.close();
    }
    threads_.store(threads, std::memory_order_relaxed);
    format_ = PictureFormat{};
}

// Fits the decoder to the frame before it is decoded. False means the frame must be skipped;
// decodeFrame() then treats it as corrupt and a key frame is asked for.
bool DecodeWorker::followStream(const EncodedFrame &frame, std::vector<DecodedPicture> &decoded) {
    if (!decoder_.isOpen()) {
        return true;
    }
    if (codec_ == AV_CODEC_ID_HEVC && !oneSliceThread_ && !usesFrameThreads(decoderMode_) &&
        decoder_.threads() > 1 &&
        hevcFrameNeedsOneSliceThread(frame.data.data(), frame.data.size())) {
        oneSliceThread_ = true;
        reopen(usableThreads(decoder_.threads()), decoded);
        if (!frame.keyFrame) {
            return false;  // its SPS waits for a key frame, as after a reset
        }
    }
    if (!frame.format.known()) {
        return true;
    }
    const bool changed = format_.known() && frame.format != format_;
    if (changed && !frame.keyFrame) {
        if (decoder_.awaitsKeyFrame()) {
            return true;  // dropped there anyway
        }
        // A new format that does not begin with a key frame cannot build on the pictures decoded
        // so far, so the decoder is reset to wait for one.
        decoder_.flush();
        return false;
    }
    if (changed) {
        reopen(decoder_.threads(), decoded);
    }
    if (frame.keyFrame) {
        format_ = frame.format;
    }
    return true;
}

void DecodeWorker::decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock) {
    // Noted while the lock is still held; a different value after decoding means the buffer was
    // reset meanwhile.
    const uint64_t epoch = state_.epoch;
    decoder_.showLatePictures(state_.paused);  // decoding while paused: for a step
    lock.unlock();
    std::vector<DecodedPicture> decoded;
    const bool drain = frame.kind == EncodedFrame::Kind::Drain;
    auto result = StreamDecoder::Result::Ok;
    if (drain) {
        decoder_.drain(collectInto(decoded));  // the end of a record file
    } else {
        // A new thread share is taken up only at such a frame, since a reopened decoder has no
        // earlier pictures to refer to.
        if (frame.closedKey) {
            regrant(decoded);
        }
        result = followStream(frame, decoded) ? decoder_.decode(frame, collectInto(decoded))
                                              : StreamDecoder::Result::Corrupt;
    }
    frame.data = {};
    lock.lock();
    const bool current = epoch == state_.epoch;
    deliver(decoded, epoch);
    // Set under the same lock as the last pictures are queued, so the presenter cannot see the end
    // of input before them. After a reset neither this nor the key frame request applies.
    if (current && drain) {
        state_.inputEnded = true;
        state_.presentWake.notify_one();
    }
    if (current && result == StreamDecoder::Result::Corrupt) {
        // A key frame already queued restarts the decoder: the input need
        // not refuse the frames after it.
        state_.needKeyFrame = !state_.queue.holdsKeyFrame();
        state_.messages.push_back(
            {RY_MSG_KEY_FRAME_NEEDED, static_cast<intptr_t>(frame.timestamp)});
        state_.presentWake.notify_one();
    }
}

void DecodeWorker::regrant(std::vector<DecodedPicture> &decoded) {
    const uint64_t generation = budget_.generation();
    if (generation == grantsSeen_ || member_ == 0 || !decoder_.isOpen()) {
        return;
    }
    grantsSeen_ = generation;
    const int threads = usableThreads(budget_.grant(member_));
    // A grant going from 4 to 2 reopens the decoder, but not when usableThreads() holds both to 1.
    if (threads != decoder_.threads()) {
        reopen(threads, decoded);
    }
}

void DecodeWorker::drainHeld(std::unique_lock<std::mutex> &lock) {
    const uint64_t epoch = state_.epoch;
    decoder_.showLatePictures(state_.paused);
    lock.unlock();
    std::vector<DecodedPicture> decoded;
    decoder_.drain(collectInto(decoded));
    lock.lock();
    deliver(decoded, epoch);
}

// Called with the lock held. Ownership of the frames passes to state_.pictures, or they are freed
// here.
void DecodeWorker::deliver(std::vector<DecodedPicture> &decoded, uint64_t epoch) {
    if (epoch != state_.epoch) {
        // The buffer was reset while this frame was decoded.
        for (DecodedPicture &picture : decoded) {
            av_frame_free(&picture.frame);
        }
        // Taken and dropped, so that late pictures from before the reset are not reported with the
        // next delivery.
        decoder_.takeLatePictures();
        return;
    }
    for (DecodedPicture &picture : decoded) {
        policy_->stamp(picture, state_.frameRate);
        state_.pictures.push_back(picture);
    }
    const std::vector<uint32_t> late = decoder_.takeLatePictures();
    for (uint32_t timestamp : late) {
        state_.messages.push_back({RY_MSG_LATE_PICTURE, static_cast<intptr_t>(timestamp)});
    }
    if (!decoded.empty() || !late.empty()) {
        state_.presentWake.notify_one();
    }
}

}  // namespace viz
