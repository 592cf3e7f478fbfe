// PortProbe.h - registers all three bridges on an engine port and records
// what the engine delivers, with the Recording's waits; and an open port
// with a probe on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Recording.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"
#include "support/PackedPicture.h"

namespace vizt {

using rytest::decodeDirectly;
using rytest::encoderDefaults;
using rytest::md5Hex;
using rytest::MediaFrame;
using rytest::MediaSpec;
using rytest::TempDir;
using rytest::testStream;

// onDecode fills this by position, so a member added or moved here must be matched in its
// initializer.
struct DecodedPicture {
    intptr_t size, width, height, number, timestamp;
    uint32_t infoTimestamp;  // bytes 8 to 11 of the frame information record
    RyFrameInfo info;
    RyPicture record;  // its plane addresses are stale after the callback
    // Stays empty unless attach was called with hashPictures set.
    std::string hash;
    std::chrono::steady_clock::time_point arrival;
};

// Polls `done` every few milliseconds until it holds or the time is up.
inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Looked at only after the condition has failed, so a condition that already holds gives
        // true even with a zero timeout.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct DrawnPicture {
    RyDrawPicture picture;
    intptr_t first;
};

class PortProbe : public rytest::Recording {
public:
    // Registers the bridges; the probe must outlive the port.
    void attach(uint32_t port, bool hashPictures = false) {
        // Set before the bridges are registered, because onDecode reads it without the lock.
        hash_ = hashPictures;
        RY_SetMSGCallBack(port, &PortProbe::onMessage, this);
        RY_SetDecodeCallBack(port, &PortProbe::onDecode, this);
        RY_SetDrawCallBack(port, &PortProbe::onDraw, this);
    }

    // Runs inside every decode callback after it was recorded.
    std::function<void(const DecodedPicture &)> onPicture;

    bool waitPictures(size_t count) {
        return waitFor([&] { return pictures() >= count; });
    }

    size_t pictures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return decoded_.size();
    }
    size_t draws() {
        std::lock_guard<std::mutex> lock(mutex_);
        return drawn_.size();
    }
    std::vector<DecodedPicture> decoded() {
        std::lock_guard<std::mutex> lock(mutex_);
        return decoded_;
    }
    std::vector<DrawnPicture> drawn() {
        std::lock_guard<std::mutex> lock(mutex_);
        return drawn_;
    }

private:
    static void onMessage(intptr_t, int32_t code, intptr_t, void *user) {
        static_cast<PortProbe *>(user)->noteMessage(code);
    }

    static void onDecode(intptr_t data, intptr_t size, intptr_t width, intptr_t height,
                         intptr_t number, intptr_t timestamp, const void *info, void *user) {
        auto *self = static_cast<PortProbe *>(user);
        // The arrival time is taken here, before the copying and hashing, so their cost does not
        // shift it.
        DecodedPicture picture{size, width, height, number, timestamp,
                               0,    {},    {},     {},     std::chrono::steady_clock::now()};
        std::memcpy(&picture.record, reinterpret_cast<const void *>(data), sizeof picture.record);
        // Read by its raw offset as well as through RyFrameInfo below, so the value does not
        // depend on how that struct is declared.
        std::memcpy(&picture.infoTimestamp, static_cast<const uint8_t *>(info) + 8, 4);
        std::memcpy(&picture.info, info, sizeof picture.info);
        if (self->hash_) {
            // Hashed inside the callback, while the plane addresses still hold, and outside the
            // lock, so getters need not wait for it.
            const std::vector<uint8_t> packed =
                rytest::packedPlanes(reinterpret_cast<const void *>(data));
            picture.hash = md5Hex(packed.data(), packed.size());
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->decoded_.push_back(picture);
            self->changed_.notify_all();
        }
        // Runs after the lock is released, so the hook may call the getters. It is read without a
        // lock and therefore has to be set before pictures arrive.
        if (self->onPicture) {
            self->onPicture(picture);
        }
    }

    static void onDraw(intptr_t first, intptr_t value, void *user) {
        auto *self = static_cast<PortProbe *>(user);
        // `value` carries the address of the engine's record, which is copied whole before the
        // callback returns.
        DrawnPicture drawn{*reinterpret_cast<const RyDrawPicture *>(value), first};
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->drawn_.push_back(drawn);
        self->changed_.notify_all();
    }

    bool hash_ = false;
    std::vector<DecodedPicture> decoded_;
    std::vector<DrawnPicture> drawn_;
};

// A frame's MediaInfo as the display library builds it.
inline MediaInfo frameInfo(const MediaFrame &unit, uint32_t timestamp, uint16_t coder = 96) {
    MediaInfo info{};
    info.videoCoder = coder;
    info.keyFrame = unit.keyFrame ? 1 : 0;
    info.wordA = timestamp;
    return info;
}

inline MediaInfo streamInfo(uint16_t coder, uint16_t frameRate = 25) {
    MediaInfo info{};
    info.videoCoder = coder;
    info.audioCoder = RY_AUDIO_CODER_G711A;
    info.frameRate = frameRate;
    info.frameType = 1;
    return info;
}

inline int32_t feed(uint32_t port, const MediaFrame &unit, uint32_t timestamp,
                    uint16_t coder = 96) {
    const MediaInfo info = frameInfo(unit, timestamp, coder);
    return RY_InputData(port, unit.data.data(), static_cast<int32_t>(unit.data.size()), &info);
}

struct PortOptions {
    bool hashPictures = false;
    uint16_t audioCoder = RY_AUDIO_CODER_G711A;
    bool play = false;  // at the lowest latency, once open
};

// An open port with a probe on its bridges, closed at the end of the test
// before the probe goes. `status` is the open's, or the play's when asked.
struct OpenPort {
    explicit OpenPort(uint16_t coder, const PortOptions &options = {}) {
        MediaInfo info = streamInfo(coder);
        info.audioCoder = options.audioCoder;
        status = RY_OpenStream(&info, &port);
        probe.attach(port, options.hashPictures);
        if (options.play && status == RY_OK)
            status = play();
    }
    ~OpenPort() {
        if (port != 0) {
            RY_CloseStream(port);
        }
    }
    int32_t play(int32_t mode = RY_PLAY_LOW_LATENCY) { return RY_Play2(port, 0, mode); }
    OpenPort(const OpenPort &) = delete;
    OpenPort &operator=(const OpenPort &) = delete;
    PortProbe probe;
    uint32_t port = 0;
    int32_t status = -1;
};

}  // namespace vizt
