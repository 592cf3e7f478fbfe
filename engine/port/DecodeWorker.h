// DecodeWorker.h - a port's decoder thread: takes frames from the port's
// queue while the port drains it, decodes them and hands the pictures to
// the presenter through the port's picture queue. Once no frame has come
// for a while it drains the pictures the decoder still holds. It calls no
// bridge.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/base/EngineThread.h"
#include "engine/budget/ThreadBudget.h"
#include "engine/decode/StreamDecoder.h"
#include "engine/port/DecodePolicy.h"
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

    // Starts the thread unless it runs already; throws std::system_error.
    void start() {
        thread_.start([this] { run(); });
    }
    // Returns once the thread ended; the port's quit flag must be set.
    void join() { thread_.join(); }
    // How the port's input is decoded (a live stream's way unless the port
    // says otherwise); set before the thread starts.
    void setPolicy(std::shared_ptr<DecodePolicy> policy) { policy_ = std::move(policy); }

    // How long the feed must pause before held pictures are drained: two
    // frame intervals, at least 100 ms and at most 250 ms.
    static Clock::duration idleDelay(int32_t frameRate);

    // The decoder threads a play mode asks of the budget: slice threads for
    // the lowest latency, frame threads one more than the cores for
    // throughput (each adds a picture of delay). File ports ask as
    // RY_PLAY_BUFFERED.
    static int askedThreads(int32_t mode);
    static bool usesFrameThreads(int32_t mode) { return mode != RY_PLAY_LOW_LATENCY; }

    // The threads the port's decoder runs now, 0 before it opened one.
    int threads() const { return threads_.load(std::memory_order_relaxed); }

private:
    void run();
    void openDecoder(int32_t mode);
    // Under the lock: the mode the decoder is opened for.
    int32_t decodingMode() const;
    // Under the lock: a playing port counts against the thread budget.
    void followBudget();
    // Before a closed key frame: reopens the decoder if its grant changed.
    void regrant(std::vector<DecodedPicture> &decoded);
    // The threads the decoder runs of those granted.
    int usableThreads(int granted) const;
    // Puts out every held picture and opens the decoder again with `threads`.
    void reopen(int threads, std::vector<DecodedPicture> &decoded);
    // Before a frame reaches the decoder: reopens it for a key frame whose
    // pictures differ in size or sample format from those it decodes, and
    // with one slice thread for an H.265 SPS its slice threads cannot take
    // (HevcSps.h). False when the frame must not reach it: a frame other
    // than a key frame that changes the format; the decoder then waits for
    // a key frame.
    bool followStream(const EncodedFrame &frame, std::vector<DecodedPicture> &decoded);
    void decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock);
    void drainHeld(std::unique_lock<std::mutex> &lock);
    // Under the lock: hands the pictures to the presenter, unless the buffer
    // was reset meanwhile, and reports late pictures.
    void deliver(std::vector<DecodedPicture> &decoded, uint64_t epoch);

    AVCodecID codec_;
    PortState &state_;
    std::shared_ptr<DecodePolicy> policy_ = std::make_shared<DecodePolicy>();
    StreamDecoder decoder_;
    int32_t decoderMode_ = -1;  // the play mode the decoder was opened for
    PictureFormat format_;      // of the pictures it decodes, from the last key frame with sets
    // The stream brought an H.265 SPS that slice threads cannot take: its
    // decoder runs one slice thread from then on.
    bool oneSliceThread_ = false;
    ThreadBudget &budget_ = ThreadBudget::instance();
    uint64_t member_ = 0;      // the port's budget member, 0 while it does not play
    uint64_t grantsSeen_ = 0;  // the budget's generation when the grant was read
    std::atomic<int> threads_{0};
    Clock::time_point lastFrame_{};  // when the last frame was taken
    size_t backlogPeak_ = 0;         // the most the queue held since it was last empty
    EngineThread thread_;            // last: joined before the other members go
};

}  // namespace viz
