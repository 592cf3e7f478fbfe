// VideoDecoder.h - one libavcodec video decoder of a port. Carries the
// host's timestamp of every frame through to its picture (as the packet's
// pts, which the decoder reorders with the pictures), and drops input until
// a key frame after opening, after every flush and after corrupt data: H.265
// would otherwise put out broken pictures after a flush.
#pragma once

#include <cstdint>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace viz {

class VideoDecoder {
public:
    struct Picture {
        const AVFrame *frame;
        uint32_t timestamp;  // wordA of the frame that carried it
        bool keyFrame;
    };
    using PictureSink = std::function<void(const Picture &)>;

    enum class Result {
        Ok,
        Dropped,  // not a key frame while one is awaited
        Corrupt,  // the decoder refused the data; waits for a key frame now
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

    // Decodes one frame; every picture that comes out goes to sink.
    Result decode(const uint8_t *data, size_t size, bool keyFrame, uint32_t timestamp,
                  const PictureSink &sink);

    // Forgets all references; input is dropped until the next key frame.
    void flush();

    // The end of the input: every picture the decoder still holds goes to
    // sink, then it is flushed for input from a key frame on.
    void drain(const PictureSink &sink);

    bool awaitsKeyFrame() const { return awaitKey_; }

private:
    bool receive(const PictureSink &sink);

    AVCodecContext *context_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    bool awaitKey_ = true;
};

}  // namespace viz
