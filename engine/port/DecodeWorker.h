// DecodeWorker.h - a port's decoder thread: takes frames from the port's
// queue while the port drains it, decodes them and hands the pictures to
// the presenter through the port's picture queue. Once no frame has come
// for a while it drains the pictures the decoder still holds. It calls no
// bridge.
#pragma once

#include <chrono>
#include <vector>

#include "engine/decode/StreamDecoder.h"
#include "engine/port/EngineThread.h"
#include "engine/port/PortState.h"

namespace viz {

class DecodeWorker {
public:
    using Clock = std::chrono::steady_clock;

    // codec AV_CODEC_ID_NONE: the stream's coder is unknown; its frames are
    // refused at the input and never reach this thread.
    DecodeWorker(AVCodecID codec, PortState &state) : codec_(codec), state_(state) {}
    DecodeWorker(const DecodeWorker &) = delete;
    DecodeWorker &operator=(const DecodeWorker &) = delete;

    void start() { thread_.start([this] { run(); }); }
    // Returns once the thread ended; the port's quit flag must be set.
    void join() { thread_.join(); }

    // How long the feed must pause before held pictures are drained: two
    // frame intervals, at least 100 ms and at most 250 ms.
    static Clock::duration idleDelay(int32_t frameRate);

private:
    void run();
    void openDecoder(int32_t mode, int threads);
    void decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock);
    void drainHeld(std::unique_lock<std::mutex> &lock);
    // Under the lock: hands the pictures to the presenter, unless the buffer
    // was reset meanwhile, and reports late pictures.
    void deliver(std::vector<DecodedPicture> &decoded, uint64_t epoch);

    AVCodecID codec_;
    PortState &state_;
    StreamDecoder decoder_;
    int32_t decoderMode_ = -1;  // the play mode the decoder was opened for
    Clock::time_point lastFrame_{};  // when the last frame was taken
    EngineThread thread_;  // last: joined before the other members go
};

}  // namespace viz
