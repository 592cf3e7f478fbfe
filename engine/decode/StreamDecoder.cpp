#include "engine/decode/StreamDecoder.h"

#include <algorithm>
#include <utility>

#include "codec/AnnexB.h"
#include "codec/VideoCoders.h"

namespace viz {
namespace {

// A decoder reorders by at most 16 pictures; frame threads add a few more.
// Past this many frames after a rebuild no picture shown before the drain
// can come out again, and past this many late pictures in a row something
// else went wrong: pictures are shown again.
constexpr uint32_t kReplayFrames = 64;
constexpr uint32_t kMaxLateInRow = 16;

constexpr uint32_t kSequenceMask = 0x7fffffffu;

// The frame's number in the high word (31 bits, so that the value never
// becomes AV_NOPTS_VALUE), the host's timestamp in the low one.
int64_t ptsOf(uint32_t sequence, uint32_t timestamp) {
    return static_cast<int64_t>((static_cast<uint64_t>(sequence) << 32) | timestamp);
}
uint32_t sequenceOf(int64_t pts) { return static_cast<uint32_t>(static_cast<uint64_t>(pts) >> 32); }
uint32_t timestampOf(int64_t pts) { return static_cast<uint32_t>(pts & 0xffffffff); }

// Whether frame number a comes after b, across the wrap of the counter.
bool after(uint32_t a, uint32_t b) {
    const uint32_t distance = (a - b) & kSequenceMask;
    return distance != 0 && distance < (kSequenceMask >> 1);
}

}  // namespace

int32_t StreamDecoder::open(AVCodecID codec, int threads, bool frameThreads) {
    codec_ = codec;
    threads_ = threads;
    frameThreads_ = frameThreads;
    const int32_t status = decoder_.open(codec, threads, frameThreads);
    flush();
    return status;
}

int32_t StreamDecoder::reopen(int threads, const PictureSink &sink) {
    drain(sink);
    return open(codec_, threads, frameThreads_);
}

void StreamDecoder::close() {
    decoder_.close();
    flush();
}

void StreamDecoder::flush() {
    decoder_.flush();
    forget();
    awaitKey_ = true;
    drained_ = replaying_ = hiding_ = keyPending_ = false;
    keeping_ = heldInGroup_ = true;
}

void StreamDecoder::forget() {
    awaited_.clear();
    kept_.clear();
    keptBytes_ = 0;
    keptValid_ = false;
}

bool StreamDecoder::holdsPictures() const {
    return decoder_.isOpen() && !awaitKey_ && !drained_ && decoder_.held() > 0;
}

std::vector<uint32_t> StreamDecoder::takeLatePictures() {
    std::vector<uint32_t> late;
    late.swap(late_);
    return late;
}

StreamDecoder::Result StreamDecoder::decode(EncodedFrame &frame, const PictureSink &sink) {
    if (!decoder_.isOpen() || (awaitKey_ && !frame.keyFrame)) {
        return Result::Dropped;
    }
    const VideoDecoder::PictureSink out = [this, &sink](const VideoDecoder::Picture &picture) {
        emit(picture, sink);
    };
    const bool oldGroupHeld = frame.closedKey && !awaitKey_ && !drained_ && decoder_.held() > 0;
    // Every picture before a closed key frame comes out before it anyway.
    // Without frame threads, draining them first costs nothing and keeps
    // damage they carry from being counted against the key frame (damaged
    // ones are dropped). With frame threads a drain would empty the threads
    // once a group, so the key frame goes in behind the old group and damage
    // that comes out before its group does is mended by recoverAtKey().
    const bool deferKey = oldGroupHeld && frameThreads_ && threads_ > 1;
    if (oldGroupHeld && !deferKey) {
        if (decoder_.drain(out) == VideoDecoder::Result::Ok) {
            countLost(true);
        } else {
            awaited_.clear();  // damaged, not late
        }
    }
    if (drained_ && !frame.closedKey && !rebuild(out) && !frame.keyFrame) {
        flush();
        return Result::Corrupt;  // its references are gone
    }
    drained_ = false;
    awaitKey_ = false;
    if (replaying_ && ++sinceRebuild_ > kReplayFrames) {
        replaying_ = hiding_ = false;
    }
    sequence_ = (sequence_ + 1) & kSequenceMask;
    if (frame.closedKey) {
        keyPending_ = deferKey;
        keySequence_ = sequence_;
    }
    const int64_t pts = ptsOf(sequence_, frame.timestamp);
    // A frame of SEI units alone brings no picture.
    const rycodec::Coding coding = rycodec::codingOfCodec(codec_);
    if (rycodec::scanAccessUnit(coding, frame.data.data(), frame.data.size()).hasSlice) {
        awaited_.push_back(Awaited{sequence_, frame.timestamp});
    }
    const auto send = [&] {
        return decoder_.decode(frame.data, frame.keyFrame, pts, out) == VideoDecoder::Result::Ok;
    };
    if (!send() && !(recoverAtKey((sequence_ - 1) & kSequenceMask, out) && send())) {
        flush();  // the decoder flushed itself; forget the kept frames too
        return Result::Corrupt;
    }
    heldInGroup_ = heldInGroup_ || decoder_.held() > 0;
    countLost(false);
    keep(frame, pts);
    return Result::Ok;
}

StreamDecoder::Result StreamDecoder::drain(const PictureSink &sink) {
    if (!holdsPictures()) {
        return Result::Ok;
    }
    const VideoDecoder::PictureSink out = [this, &sink](const VideoDecoder::Picture &picture) {
        emit(picture, sink);
    };
    if (decoder_.drain(out) == VideoDecoder::Result::Corrupt &&
        !(recoverAtKey(sequence_, out) && decoder_.drain(out) == VideoDecoder::Result::Ok)) {
        flush();
        return Result::Corrupt;
    }
    countLost(true);
    drained_ = true;
    keyPending_ = false;
    drainedUpTo_ = sequence_;
    hideUntil_ = lastShown_;
    return Result::Ok;
}

// Decodes the kept frames again into the drained decoder. Their pictures
// were shown before the drain; emit() holds them back.
bool StreamDecoder::rebuild(const VideoDecoder::PictureSink &out) {
    if (!keptValid_ || kept_.empty()) {
        return false;
    }
    replaying_ = true;
    sinceRebuild_ = 0;
    lateInRow_ = 0;
    // Hide until the last picture shown comes out again, if it is one of
    // the kept frames' (it is unless none of them gave a picture).
    const uint32_t first = sequenceOf(kept_.front().pts);
    hiding_ = hideUntil_ == first || after(hideUntil_, first);
    for (const Kept &kept : kept_) {
        if (decoder_.decode(kept.data, kept.keyFrame, kept.pts, out) ==
            VideoDecoder::Result::Corrupt) {
            forget();
            replaying_ = hiding_ = false;
            return false;
        }
    }
    return true;
}

// The decoder reported damage, and flushed itself, after a closed key frame
// went in behind the group before it. Damage that comes out before any
// picture of the key frame's group is the old group's: nothing from the key
// frame on looks back at it, so the kept frames from the key frame on are
// decoded again (none of their pictures came out yet) and the stream goes
// on; the caller then decodes its frame again or drains. Once per key frame;
// damage in the key frame's own group is corruption as always. `sent` is the
// last frame the decoder had taken.
bool StreamDecoder::recoverAtKey(uint32_t sent, const VideoDecoder::PictureSink &out) {
    if (!keyPending_) {
        return false;
    }
    keyPending_ = false;
    const int64_t damaged = decoder_.damagedPts();
    if (damaged != AV_NOPTS_VALUE && !after(keySequence_, sequenceOf(damaged))) {
        return false;
    }
    // The old group's pictures still held went with the damage.
    while (!awaited_.empty() && after(keySequence_, awaited_.front().sequence)) {
        awaited_.pop_front();
    }
    const uint32_t needed = (sent - keySequence_ + 1) & kSequenceMask;
    if (sent != keySequence_ && !after(sent, keySequence_)) {
        return true;  // the key frame itself was refused: nothing to decode again
    }
    size_t from = kept_.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (sequenceOf(kept_[i].pts) == keySequence_) {
            from = i;
            break;
        }
    }
    if (!keptValid_ || kept_.size() - from != needed) {
        return false;
    }
    for (size_t i = from; i < kept_.size(); ++i) {
        const Kept &kept = kept_[i];
        if (decoder_.decode(kept.data, kept.keyFrame, kept.pts, out) ==
            VideoDecoder::Result::Corrupt) {
            return false;
        }
    }
    return true;
}

void StreamDecoder::keep(EncodedFrame &frame, int64_t pts) {
    if (frame.closedKey) {
        keeping_ = heldInGroup_;
        heldInGroup_ = decoder_.held() > 0;
    }
    if (!keeping_) {
        // Should it hold pictures after all, a drain waits for the next key frame.
        forget();
        return;
    }
    if (frame.keyFrame) {
        if (frame.closedKey || !keptValid_) {
            kept_.clear();
            keptBytes_ = 0;
        } else {
            // Pictures after an open key frame (H.265 CRA, an H.264 I picture
            // with a recovery point) may refer to the group before it: keep
            // that group and drop the older ones.
            size_t lastKey = 0;
            for (size_t i = 0; i < kept_.size(); ++i) {
                if (kept_[i].keyFrame) {
                    lastKey = i;
                }
            }
            for (size_t i = 0; i < lastKey; ++i) {
                keptBytes_ -= kept_.front().data.size();
                kept_.pop_front();
            }
        }
        keptValid_ = true;
    }
    if (!keptValid_) {
        return;
    }
    if (kept_.size() >= kKeptFrames || keptBytes_ + frame.data.size() > kKeptBytes) {
        forget();  // a drain now waits for the next key frame
        return;
    }
    keptBytes_ += frame.data.size();
    kept_.push_back(Kept{std::move(frame.data), frame.keyFrame, pts});
}

void StreamDecoder::emit(const VideoDecoder::Picture &picture, const PictureSink &sink) {
    const uint32_t sequence = sequenceOf(picture.pts);
    const uint32_t timestamp = timestampOf(picture.pts);
    if (replaying_) {
        if (!after(sequence, drainedUpTo_)) {
            if (sequence == hideUntil_) {
                hiding_ = false;
            }
            return;  // shown before the drain; decoded again for its references
        }
    }
    const auto awaited =
        std::find_if(awaited_.begin(), awaited_.end(),
                     [sequence](const Awaited &a) { return a.sequence == sequence; });
    if (awaited == awaited_.end()) {
        return;  // counted as lost already
    }
    awaited_.erase(awaited);
    if (replaying_ && !showLate_) {
        if (hiding_) {
            if (++lateInRow_ <= kMaxLateInRow) {
                late_.push_back(timestamp);  // belongs before a picture already shown
                return;
            }
            hiding_ = false;
        }
    }
    if (keyPending_ && !after(keySequence_, sequence)) {
        keyPending_ = false;  // the key frame's group is coming out
    }
    lastShown_ = sequence;
    sink(Picture{picture.frame, timestamp, picture.frame->key_frame != 0,
                 timestampOf(picture.pacePts)});
}

// The decoder drops a picture that belongs before one it put out already
// (reordering it learns only from the pictures); such a frame is counted as
// late once its picture can no longer come.
void StreamDecoder::countLost(bool all) {
    const auto bound = static_cast<uint32_t>(lostAfterFrames());
    while (!awaited_.empty() &&
           (all || ((sequence_ - awaited_.front().sequence) & kSequenceMask) > bound)) {
        late_.push_back(awaited_.front().timestamp);
        awaited_.pop_front();
    }
}

}  // namespace viz
