// SoundCapture.h - one talk capture: SDL's capture device fills a bounded
// queue of samples from SDL's audio thread; the capture's own engine thread
// cuts it into blocks, encodes each and hands it to the bridge, in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "VEDAVizozu.h"
#include "engine/audio/AudioEncoder.h"
#include "engine/audio/CaptureFormat.h"
#include "engine/base/EngineThread.h"

namespace viz {

class SoundCapture : public std::enable_shared_from_this<SoundCapture> {
public:
    SoundCapture(uint32_t handle, const CaptureFormat &format);
    ~SoundCapture();
    SoundCapture(const SoundCapture &) = delete;
    SoundCapture &operator=(const SoundCapture &) = delete;

    // Opens the encoder and the capture device (not yet capturing) and starts
    // the thread. RY_OK, RY_E_AUDIO_ENCODER, RY_E_NO_SOUND_DEVICE, RY_E_NO_MEMORY.
    int32_t open();
    void setBridge(RyCaptureDataBridge bridge, void *user);
    int32_t start();
    // Returns once no bridge call runs, unless called from inside one.
    int32_t stop();
    // Stops, ends the thread and closes the device; afterwards no bridge call
    // runs. From inside the bridge the thread ends when the bridge returns.
    void close();

private:
    static void onSamples(void *user, uint8_t *stream, int length);
    void run();
    void checkDevice(std::unique_lock<std::mutex> &lock);
    void followClock(size_t frames);  // under mutex_

    const uint32_t handle_;
    const CaptureFormat format_;
    const size_t blockSamples_;  // samples of all channels in one block
    const size_t queueLimit_;    // samples held at most (RY_CAPTURE_QUEUE_MS)
    uint32_t device_ = 0;
    AudioEncoder encoder_;
    EngineThread thread_;

    std::mutex mutex_;  // everything below
    std::condition_variable wake_;
    std::condition_variable bridgeDone_;
    RyCaptureDataBridge bridge_ = nullptr;
    void *user_ = nullptr;
    bool running_ = false;
    bool quit_ = false;
    bool inBridge_ = false;
    bool lost_ = false;
    bool closed_ = false;
    bool baseSet_ = false;
    double baseMs_ = 0;     // CLOCK_MONOTONIC ms of sample 0
    int64_t received_ = 0;  // samples per channel since the open, dropped ones too
    std::deque<std::pair<double, double>> arrivals_;  // (when, what it says of sample 0)
    int64_t frontPosition_ = 0;  // sample index (per channel) of the queue's front
    std::deque<int16_t> queue_;
};

}  // namespace viz
