// PlaybackWorker.h - a port's engine thread: takes frames from the port's
// queue, decodes them, presents the pictures on the pace clock and sends
// the port's messages. Every bridge of the port is called from this thread.
#pragma once

#include <cstdint>
#include <deque>
#include <thread>

#include "engine/decode/VideoDecoder.h"
#include "engine/port/PortBridges.h"
#include "engine/port/PortState.h"
#include "engine/present/PaceClock.h"
#include "engine/present/Presenter.h"

namespace viz {

class PlaybackWorker {
public:
    // codec AV_CODEC_ID_NONE: the stream's coder is unknown; frames never
    // reach the worker then.
    PlaybackWorker(uint32_t port, AVCodecID codec, PortState &state, PortBridges &bridges);
    ~PlaybackWorker();  // stops and joins
    PlaybackWorker(const PlaybackWorker &) = delete;
    PlaybackWorker &operator=(const PlaybackWorker &) = delete;

    void start();
    // Returns when the thread has ended: no bridge of the port runs after.
    void stop();

    // True on any engine thread, i.e. inside a callback of the engine.
    static bool onEngineThread();

private:
    struct Decoded {
        AVFrame *frame;
        uint32_t timestamp;
        bool keyFrame;
    };

    void run();
    void sendMessages(std::unique_lock<std::mutex> &lock);
    void decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock);
    void presentNext(std::unique_lock<std::mutex> &lock);
    void showAgain(std::unique_lock<std::mutex> &lock);
    void openDecoder(int32_t mode);
    void dropDecoded();

    uint32_t port_;
    AVCodecID codec_;
    PortState &state_;
    PortBridges &bridges_;
    VideoDecoder decoder_;
    Presenter presenter_;
    PaceClock clock_;
    std::deque<Decoded> decoded_;  // pictures out of the decoder, not yet presented
    uint32_t pictureNumber_ = 0;
    int32_t decoderMode_ = -1;
    std::thread thread_;
};

}  // namespace viz
