// DecodeWorker.h - a port's decoder thread: takes frames from the port's
// queue while the port drains it, decodes them and hands the pictures to
// the presenter through the port's picture queue. It calls no bridge.
#pragma once

#include "engine/decode/VideoDecoder.h"
#include "engine/port/EngineThread.h"
#include "engine/port/PortState.h"

namespace viz {

class DecodeWorker {
public:
    // codec AV_CODEC_ID_NONE: the stream's coder is unknown; its frames are
    // refused at the input and never reach this thread.
    DecodeWorker(AVCodecID codec, PortState &state) : codec_(codec), state_(state) {}
    DecodeWorker(const DecodeWorker &) = delete;
    DecodeWorker &operator=(const DecodeWorker &) = delete;

    void start() { thread_.start([this] { run(); }); }
    // Returns once the thread ended; the port's quit flag must be set.
    void join() { thread_.join(); }

private:
    void run();
    void openDecoder(int32_t mode, int threads);
    void decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock);

    AVCodecID codec_;
    PortState &state_;
    VideoDecoder decoder_;
    int32_t decoderMode_ = -1;  // the play mode the decoder was opened for
    EngineThread thread_;  // last: joined before the other members go
};

}  // namespace viz
