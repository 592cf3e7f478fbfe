/*
 * Mixes the sound of all added sources into one SDL output device. Callers add and remove sources
 * under mutex_, which also guards opening and closing the device. SDL's audio thread never takes
 * mutex_: it enters through callback(), which splits the request into chunks for mix(), and the
 * device lock keeps the source list still meanwhile. Locks nest in the order mutex_, device lock,
 * source mutex. A lost device is noticed only when someone polls lossCount(); the sources stay
 * listed, so the next add() reopens the device for them too.
 */
#include "engine/audio/SoundMixer.h"

#include <algorithm>
#include <chrono>

#include <SDL.h>

#include "RYDisplay.h"
#include "engine/audio/SdlAudio.h"

namespace viz {
namespace {

// Integer division: a rate of 48000 gives 48, while 44100 would be cut to 44.
constexpr size_t kFramesPerMs = RY_SOUND_RATE / 1000;
// A whole number of milliseconds: SDL's disk driver paces each period in
// whole milliseconds and runs ahead of the clock otherwise.
constexpr int kPeriodFrames = RY_SOUND_PERIOD_MS * static_cast<int>(kFramesPerMs);
constexpr int64_t kCheckEveryMs = 200;

JitterBuffer::Limits soundLimits() {
    JitterBuffer::Limits limits;
    limits.startFrames = RY_SOUND_START_MS * kFramesPerMs;
    limits.highFrames = RY_SOUND_HIGH_MS * kFramesPerMs;
    limits.windowFrames = 1000 * kFramesPerMs;
    limits.maxFrames = RY_SOUND_MAX_MS * kFramesPerMs;
    limits.fadeFrames = 2 * kFramesPerMs;
    return limits;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SoundSource::SoundSource() : buffer(soundLimits(), RY_SOUND_CHANNELS) {}

SoundMixer &SoundMixer::instance() {
    // Never destroyed: ports that close during the process's exit still
    // remove their sources.
    static SoundMixer *mixer = new SoundMixer;
    return *mixer;
}

bool SoundMixer::openDevice() {
    if (device_ != 0) {
        return true;
    }
    if (!sdlAudioReady()) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = RY_SOUND_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = RY_SOUND_CHANNELS;
    wanted.samples = static_cast<Uint16>(kPeriodFrames);
    wanted.callback = &SoundMixer::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device takes, so the
    // mix is always in the documented format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        return false;
    }
    // Sized from what SDL granted, and before the unpause below, because the callback derives its
    // chunk size from one_.
    const size_t samples = static_cast<size_t>(obtained.samples) * RY_SOUND_CHANNELS;
    one_.assign(samples, 0);
    sum_.assign(samples, 0);
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SoundMixer::closeDevice() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // returns once the callback has ended
        device_ = 0;
    }
}

int32_t SoundMixer::add(const std::shared_ptr<SoundSource> &source) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed open leaves the source out of the list, so the caller has nothing to remove.
    if (!openDevice()) {
        return RY_E_NO_SOUND_DEVICE;
    }
    SDL_LockAudioDevice(device_);
    sources_.push_back(source);
    SDL_UnlockAudioDevice(device_);
    return RY_OK;
}

void SoundMixer::remove(const std::shared_ptr<SoundSource> &source) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_ != 0) {
        SDL_LockAudioDevice(device_);
    }
    // Erases every entry of this source, even if it was added twice; an unknown one changes
    // nothing.
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    if (device_ != 0) {
        SDL_UnlockAudioDevice(device_);
    }
    // Closing waits for the callback, which needs the device lock, so that lock is released first.
    if (sources_.empty()) {
        closeDevice();
    }
}

bool SoundMixer::deviceOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_ != 0;
}

uint32_t SoundMixer::lossCount() {
    const int64_t now = nowMs();
    int64_t due = nextCheckMs_.load(std::memory_order_relaxed);
    // Of several threads that find the check due, one wins the exchange and does it; the others
    // just read the count.
    if (now >= due && nextCheckMs_.compare_exchange_strong(due, now + kCheckEveryMs)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A device SDL found disconnected stops; it does not come back.
        if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
            closeDevice();
            losses_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    return losses_.load(std::memory_order_acquire);
}

void SoundMixer::callback(void *user, uint8_t *stream, int length) {
    auto *self = static_cast<SoundMixer *>(user);
    auto *out = reinterpret_cast<int16_t *>(stream);
    size_t frames = static_cast<size_t>(length) / (sizeof(int16_t) * RY_SOUND_CHANNELS);
    const size_t chunk = self->one_.size() / RY_SOUND_CHANNELS;
    // A request larger than the buffers is mixed in pieces: with a chunk of 960 frames, 2000
    // become 960, 960 and 80.
    while (frames > 0) {
        const size_t now = std::min(frames, chunk);
        self->mix(out, now);
        out += now * RY_SOUND_CHANNELS;
        frames -= now;
    }
}

void SoundMixer::mix(int16_t *out, size_t frames) {
    // Runs under SDL's device lock, which add() and remove() take too.
    const size_t samples = frames * RY_SOUND_CHANNELS;
    std::fill_n(sum_.begin(), samples, 0);
    for (const std::shared_ptr<SoundSource> &source : sources_) {
        {
            std::lock_guard<std::mutex> lock(source->mutex);
            // one_ is reused for each source, so the pull has to overwrite all the samples summed
            // below.
            source->buffer.pull(one_.data(), frames);
        }
        for (size_t i = 0; i < samples; ++i) {
            sum_[i] += one_[i];
        }
    }
    for (size_t i = 0; i < samples; ++i) {
        // Clamped only after the full sum, so sources can cancel out: 30000 + 10000 - 15000 gives
        // 25000, while 30000 + 10000 alone is cut to 32767.
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum_[i], INT16_MIN, INT16_MAX));
    }
}

}  // namespace viz
