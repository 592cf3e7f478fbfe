// StreamDecoder.h - a live stream's decoding on top of one VideoDecoder:
// waits for a key frame after open, reset and corruption; keeps the frames
// since the last key frame (while its decoder holds pictures at all), so
// that once the feed pauses every picture the decoder still holds can be
// drained out and, when frames come again, the
// references rebuilt from those frames without showing anything twice.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/decode/VideoDecoder.h"
#include "engine/input/EncodedFrame.h"

namespace viz {

class StreamDecoder {
public:
    struct Picture {
        const AVFrame *frame;
        uint32_t timestamp;  // wordA of the frame that carried it
        bool keyFrame;
        // The stream's clock at this picture: the earliest wordA of the
        // frames in the decoder. With B-frames stamped in decoding order the
        // pictures' own stamps go back and forth; these advance evenly.
        uint32_t paceStamp;
    };
    using PictureSink = std::function<void(const Picture &)>;

    enum class Result {
        Ok,
        Dropped,  // not a key frame while one is awaited
        Corrupt,  // the decoder was flushed and waits for a key frame now
    };

    // The frames kept since the last key frame are bounded; past either
    // bound a drained stream resumes at the next key frame instead.
    static constexpr size_t kKeptFrames = 600;
    static constexpr size_t kKeptBytes = 32u << 20;

    int32_t open(AVCodecID codec, int threads, bool frameThreads);
    void close();
    bool isOpen() const { return decoder_.isOpen(); }
    // The threads the decoder was last opened with.
    int threads() const { return threads_; }

    // Puts out every held picture, then opens the decoder again with
    // `threads`. Only right before a closed key frame: nothing after it
    // looks back, so no picture is lost or shown twice and the key frame
    // starts the new decoder at once.
    int32_t reopen(int threads, const PictureSink &sink);

    // Decodes one frame and keeps its data (moved out of the frame).
    Result decode(EncodedFrame &frame, const PictureSink &sink);

    // True while the decoder holds pictures that only a drain brings out.
    bool holdsPictures() const;

    // Puts out every held picture. The next frame that is not a key frame
    // first decodes the kept frames again, showing none of their pictures.
    Result drain(const PictureSink &sink);

    // Forgets everything; input is dropped until the next key frame.
    void flush();

    bool awaitsKeyFrame() const { return awaitKey_; }

    // While a paused stream is stepped, a picture that belongs before one
    // already shown is shown after all: the frame fed for a step then always
    // brings its picture, when the host feeds one frame per step after a
    // pause of the feed.
    void showLatePictures(bool show) { showLate_ = show; }

    // Timestamps of the pictures decoded after a drain that belong before
    // one already shown: used as references, not shown; and of the frames
    // whose pictures the decoder dropped for that reason itself (B pictures
    // of a stream whose SPS does not announce reordering, before the decoder
    // learned it). Taken once.
    std::vector<uint32_t> takeLatePictures();

    // A frame whose picture has not come out this many frames after it went
    // in never comes: the decoder reorders by at most 16 pictures, and each
    // frame thread holds one more.
    int lostAfterFrames() const { return 16 + (frameThreads_ ? threads_ : 0) + 2; }

private:
    struct Kept {
        SharedBytes data;  // the input queue's copy, shared
        bool keyFrame;
        int64_t pts;
    };

    void keep(EncodedFrame &frame, int64_t pts);
    bool recoverAtKey(uint32_t sent, const VideoDecoder::PictureSink &out);
    bool rebuild(const VideoDecoder::PictureSink &out);
    void forget();
    void emit(const VideoDecoder::Picture &picture, const PictureSink &sink);
    // Counts as late the awaited pictures that can no longer come out: sent
    // more than lostAfterFrames() ago, or all of them after a drain.
    void countLost(bool all);

    VideoDecoder decoder_;
    AVCodecID codec_ = AV_CODEC_ID_NONE;
    int threads_ = 0;
    bool frameThreads_ = false;
    bool awaitKey_ = true;
    bool drained_ = false;    // the decoder lost its references in a drain
    bool replaying_ = false;  // pictures shown before the drain may come out again
    bool hiding_ = false;     // ... and the last of them has not come out yet
    bool showLate_ = false;
    bool keyPending_ = false;   // a closed key frame went in behind the old group's pictures
    uint32_t keySequence_ = 0;  // ... this frame; see recoverAtKey()
    uint32_t sequence_ = 0;     // counts frames sent (31 bits); the high word of each pts
    uint32_t drainedUpTo_ = 0;  // the last frame sent before the drain
    uint32_t hideUntil_ = 0;    // the frame of the last picture shown before it
    uint32_t lastShown_ = 0;
    uint32_t sinceRebuild_ = 0;
    uint32_t lateInRow_ = 0;
    // A decoder that put out every picture at once all through the last
    // group (no reordering, no frame threads) is never drained: the frames
    // of the next one are not kept. Reset to true by a flush.
    bool keeping_ = true;
    bool heldInGroup_ = true;  // the decoder held a picture in this group
    std::deque<Kept> kept_;
    size_t keptBytes_ = 0;
    bool keptValid_ = false;
    std::vector<uint32_t> late_;
    struct Awaited {
        uint32_t sequence;
        uint32_t timestamp;
    };
    std::deque<Awaited> awaited_;  // frames sent whose pictures did not come out, oldest first
};

}  // namespace viz
