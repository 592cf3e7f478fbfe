// SoundMixer.h - the process's one sound output stream. Every port with
// sound open adds a source; the device's callback (on SDL's audio thread)
// pulls a period from each source's jitter buffer and adds them up. The
// device opens with the first source and closes with the last.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/JitterBuffer.h"

namespace viz {

// One port's sound: its jitter buffer behind a lock that the device callback
// holds only while it copies one period.
class SoundSource {
public:
    SoundSource();
    std::mutex mutex;
    JitterBuffer buffer;  // under mutex
};

class SoundMixer {
public:
    static SoundMixer &instance();

    // Adds a source, opening the device when it is the first (or when a lost
    // device may be back). RY_OK or RY_E_NO_SOUND_DEVICE.
    int32_t add(const std::shared_ptr<SoundSource> &source);
    // Removes it; the last one closes the device. Returns once the device's
    // callback no longer reads the source.
    void remove(const std::shared_ptr<SoundSource> &source);

    // Counts the device losses seen; checks the device at most every
    // 200 ms (from the callers' threads: the engine runs no event loop).
    uint32_t lossCount();
    bool deviceOpen();

private:
    SoundMixer() = default;
    static void callback(void *user, uint8_t *stream, int length);
    void mix(int16_t *out, size_t frames);
    bool openDevice();   // under mutex_
    void closeDevice();  // under mutex_

    std::mutex mutex_;  // sources_ and the device
    uint32_t device_ = 0;
    std::vector<std::shared_ptr<SoundSource>> sources_;
    std::vector<int16_t> one_;  // one source's period, the callback's own
    std::vector<int32_t> sum_;
    std::atomic<uint32_t> losses_{0};
    std::atomic<int64_t> nextCheckMs_{0};
};

}  // namespace viz
