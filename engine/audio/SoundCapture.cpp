#include "engine/audio/SoundCapture.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "engine/audio/SdlAudio.h"

namespace viz {
namespace {

// A device that goes away is noticed this often.
constexpr auto kCheckInterval = std::chrono::milliseconds(100);
// The device's clock against CLOCK_MONOTONIC: over this window, and set back
// into step when they differ by more than the step.
constexpr double kClockWindowMs = 500;
constexpr double kClockStepMs = 10;

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

SoundCapture::SoundCapture(uint32_t handle, const CaptureFormat &format)
    : handle_(handle),
      format_(format),
      blockSamples_(static_cast<size_t>(format.blockFrames) * static_cast<size_t>(format.channels)),
      queueLimit_(static_cast<size_t>(format.rate) * RY_CAPTURE_QUEUE_MS / 1000 *
                  static_cast<size_t>(format.channels)) {}

SoundCapture::~SoundCapture() { close(); }

int32_t SoundCapture::open() {
    const int32_t status = encoder_.open(format_);
    if (status != RY_OK) {
        return status;
    }
    if (!sdlAudioReady()) {
        return RY_E_NO_SOUND_DEVICE;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = format_.rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format_.channels);
    wanted.samples = static_cast<Uint16>(format_.periodFrames);
    wanted.callback = &SoundCapture::onSamples;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    if (device_ == 0) {
        return RY_E_NO_SOUND_DEVICE;
    }
    try {
        thread_.start([this] { run(); });
    } catch (const std::exception &) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        return RY_E_NO_MEMORY;
    }
    return RY_OK;
}

void SoundCapture::setBridge(RyCaptureDataBridge bridge, void *user) {
    std::lock_guard<std::mutex> lock(mutex_);
    bridge_ = bridge;
    user_ = user;
}

// SDL's pause takes the device's lock, under which SDL's thread calls
// onSamples, which takes mutex_: never pause while holding mutex_.
int32_t SoundCapture::start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return RY_E_BAD_HANDLE;
        }
        if (lost_) {
            return RY_E_SOUND_DEVICE_LOST;
        }
        if (running_) {
            return RY_OK;
        }
        running_ = true;
        baseSet_ = false;
        queue_.clear();
    }
    SDL_PauseAudioDevice(device_, 0);
    return RY_OK;
}

int32_t SoundCapture::stop() {
    bool pause = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pause = running_ && !closed_;
        running_ = false;
    }
    if (pause) {
        SDL_PauseAudioDevice(device_, 1);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.isCurrent()) {
        bridgeDone_.wait(lock, [this] { return !inBridge_; });
    }
    return lost_ ? RY_E_SOUND_DEVICE_LOST : RY_OK;
}

void SoundCapture::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        quit_ = true;
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.isCurrent()) {
        // Inside the bridge: the thread sees quit_ when the bridge returns
        // and ends; it holds the capture alive until then.
        thread_.detach();
    } else {
        thread_.join();
    }
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for SDL's thread: no lock held
        device_ = 0;
    }
}

void SoundCapture::onSamples(void *user, uint8_t *stream, int length) {
    auto *self = static_cast<SoundCapture *>(user);
    const auto *samples = reinterpret_cast<const int16_t *>(stream);
    const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (!self->running_) {
            return;
        }
        self->followClock(count / static_cast<size_t>(self->format_.channels));
        self->queue_.insert(self->queue_.end(), samples, samples + count);
        // Bounded: a bridge that blocks loses the oldest whole blocks.
        while (self->queue_.size() > self->queueLimit_ &&
               self->queue_.size() >= self->blockSamples_) {
            self->queue_.erase(
                self->queue_.begin(),
                self->queue_.begin() + static_cast<std::ptrdiff_t>(self->blockSamples_));
            self->frontPosition_ += self->format_.blockFrames;
        }
    }
    self->wake_.notify_one();
}

// Each delivery says that sample 0 was taken no later than now minus the
// samples received; the earliest such bound over the window is the estimate
// (scheduling only ever delays a delivery). Timestamps keep an exact
// cadence until the estimate has moved by more than a step: a device whose
// clock drifts (SDL's disk driver falls behind) is set back into step.
void SoundCapture::followClock(size_t frames) {
    const double now = monotonicMs();
    if (!baseSet_) {
        // A start: the queue is empty and the clock is found anew; sample
        // numbers go on, so that the encoder sees its input in order.
        frontPosition_ = received_;
        arrivals_.clear();
    }
    received_ += static_cast<int64_t>(frames);
    const double bound = now - static_cast<double>(received_) * 1000.0 / format_.rate;
    arrivals_.emplace_back(now, bound);
    while (arrivals_.front().first < now - kClockWindowMs) {
        arrivals_.pop_front();
    }
    double estimate = bound;
    for (const auto &arrival : arrivals_) {
        estimate = std::min(estimate, arrival.second);
    }
    if (!baseSet_ || std::abs(estimate - baseMs_) > kClockStepMs) {
        baseMs_ = estimate;
        baseSet_ = true;
    }
}

void SoundCapture::checkDevice(std::unique_lock<std::mutex> &lock) {
    lock.unlock();
    const bool stopped = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    lock.lock();
    if (stopped && running_) {
        lost_ = true;
        running_ = false;
    }
}

void SoundCapture::run() {
    // Kept alive by this thread after a close from inside the bridge.
    std::shared_ptr<SoundCapture> keep;
    std::vector<int16_t> samples(blockSamples_);
    std::vector<uint8_t> block;
    int64_t lastStamp = INT64_MIN;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!running_ || queue_.size() < blockSamples_) {
            if (wake_.wait_for(lock, kCheckInterval) == std::cv_status::timeout && running_) {
                checkDevice(lock);
            }
            continue;
        }
        std::copy_n(queue_.begin(), blockSamples_, samples.begin());
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(blockSamples_));
        int64_t position = frontPosition_;
        frontPosition_ += format_.blockFrames;
        const double baseMs = baseMs_;
        const RyCaptureDataBridge bridge = bridge_;
        void *user = user_;
        inBridge_ = true;
        if (!keep) {
            keep = weak_from_this().lock();
        }
        lock.unlock();
        if (encoder_.encode(samples.data(), block, position) && bridge != nullptr) {
            // A step back into the clock never makes a block older than the last.
            const auto timestamp =
                std::max(lastStamp + 1,
                         static_cast<int64_t>(std::floor(baseMs + static_cast<double>(position) *
                                                                      1000.0 / format_.rate)));
            lastStamp = timestamp;
            bridge(static_cast<intptr_t>(handle_), block.data(), static_cast<int32_t>(block.size()),
                   static_cast<intptr_t>(static_cast<uint32_t>(timestamp)), user);
        }
        lock.lock();
        inBridge_ = false;
        bridgeDone_.notify_all();
    }
}

}  // namespace viz
