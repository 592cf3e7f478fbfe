// PortSound.h - the sound of one port: its audio frames, decoded and queued
// for the process's sound stream while sound is open. A live port feeds it
// from RY_InputData; a record-file port feeds its audio track's packets the
// same way, with their timestamps (ms), and calls follow() as it plays,
// pauses and changes speed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/SoundMixer.h"

namespace viz {

class PortSound {
public:
    // `post` sends a message of the port (code, third value); it is called
    // without any of this object's locks.
    explicit PortSound(std::function<void(int32_t, intptr_t)> post);
    ~PortSound();  // closes the sound
    PortSound(const PortSound &) = delete;
    PortSound &operator=(const PortSound &) = delete;

    int32_t open();   // RY_OK or RY_E_NO_SOUND_DEVICE
    int32_t close();  // RY_OK

    // One audio frame of the coder (0 meaning A-law), timestamp in ms. Taken
    // and dropped unread while sound is closed, muted or paused.
    int32_t input(const void *data, int32_t length, uint32_t coder, uint32_t timestampMs);

    // Whether the port's sound may play: playing, not paused, speed 1/1.
    void follow(bool audible);
    // Drops the sound queued (a buffer reset).
    void reset();
    // A record file's clock: while the sound plays and more than `keepMs` +
    // `slackMs` is queued, what is beyond `keepMs` is dropped (a device
    // slower than the clock). The ms queued before; -1 while it does not play.
    int32_t trim(int32_t keepMs, int32_t slackMs);

private:
    void muteLocked();  // under mutex_

    std::function<void(int32_t, intptr_t)> post_;
    std::atomic<bool> open_{false};
    std::mutex mutex_;  // everything below; never held by the device callback
    bool audible_ = false;
    bool coderReported_ = false;
    uint32_t lossesSeen_ = 0;
    bool lost_ = false;
    bool haveLast_ = false;
    uint32_t nextMs_ = 0;  // where the last frame's sound ended, in its timestamps
    std::shared_ptr<SoundSource> source_;
    AudioDecoder decoder_;
    std::vector<int16_t> decoded_;
};

}  // namespace viz
