// VideoDecoder.h - one libavcodec video decoder of a port. Carries a 64-bit
// value of every frame through to its picture (as the packet's pts, which
// the decoder reorders with the pictures), and counts the frames whose
// pictures it still holds (reordering, frame threads), which only a drain
// brings out once no further frame comes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/input/SharedBytes.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace viz {

class VideoDecoder {
public:
    struct Picture {
        const AVFrame *frame;
        int64_t pts;  // the value given with the frame that carried it
        // Of the values of the frames in the decoder (this picture's among
        // them), the one whose low word, a millisecond stamp, comes first:
        // the stream's clock at this picture whichever order the frames were
        // stamped in (presentation, or decoding with B-frames).
        int64_t pacePts;
    };
    using PictureSink = std::function<void(const Picture &)>;

    enum class Result {
        Ok,
        Corrupt,  // refused data or a damaged picture; the decoder was flushed
    };

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Opens a decoder for AV_CODEC_ID_H264 or AV_CODEC_ID_HEVC. With
    // frameThreads the decoder runs `threads` frame threads (each adds a
    // frame of delay), else slice threads only. Returns a status.
    int32_t open(AVCodecID codec, int threads, bool frameThreads);
    bool isOpen() const { return context_ != nullptr; }
    void close();

    // Decodes one frame; every picture that comes out goes to sink. On
    // corruption the decoder is flushed at once: damage still held in its
    // frame threads or reorder buffer would otherwise come out with, and be
    // blamed on, the next key frame.
    Result decode(const uint8_t *data, size_t size, bool keyFrame, int64_t pts,
                  const PictureSink &sink);
    // The same for data in a shared buffer, which the decoder then holds by
    // reference instead of copying it.
    Result decode(const SharedBytes &data, bool keyFrame, int64_t pts, const PictureSink &sink);

    // Puts out every picture still held, then forgets all references.
    Result drain(const PictureSink &sink);

    // Forgets all references and held pictures.
    void flush();

    // Frames sent since open, flush or drain whose pictures did not come out.
    int64_t held() const { return sent_ > received_ ? sent_ - received_ : 0; }

    // After a Corrupt result: the value of the damaged picture that caused
    // it, or AV_NOPTS_VALUE when the decoder reported an error without one.
    int64_t damagedPts() const { return damagedPts_; }

private:
    Result send(AVBufferRef *owner, const uint8_t *data, size_t size, bool keyFrame, int64_t pts,
                const PictureSink &sink);
    bool receive(const PictureSink &sink);

    AVCodecContext *context_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    int64_t sent_ = 0;
    int64_t received_ = 0;
    int64_t damagedPts_ = AV_NOPTS_VALUE;
    std::vector<int64_t> inDecoder_;  // the values of the frames held, in sending order
};

}  // namespace viz
