// Port.h - one open live stream: the host-side calls of a port. They only
// change the port's shared state and wake its engine threads: decoding
// happens on the DecodeWorker's thread, presenting and every callback on
// the PresentWorker's.
#pragma once

#include <cstdint>

#include "RYDisplay.h"
#include "engine/audio/PortSound.h"
#include "engine/port/DecodeWorker.h"
#include "engine/port/PresentWorker.h"
#include "engine/port/PortBridges.h"
#include "engine/port/PortState.h"

namespace viz {

class Port {
public:
    // `handle` is what the port's callbacks pass as their first value.
    Port(uint32_t handle, const MediaInfo &info);
    ~Port();  // closes: returns when no callback of the port can run any more
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    // Stops the engine threads; afterwards no bridge of the port is called.
    void close();

    int32_t input(const void *data, int32_t length, const MediaInfo &info);
    int32_t setStreamInfo(const MediaInfo &info);
    int32_t play(intptr_t window, int32_t mode);
    int32_t stop();
    int32_t pause(int32_t pause);
    int32_t setSpeed(int32_t step);
    int32_t resetBuffer();
    int32_t step();
    int32_t refresh();
    int32_t pictureSize(int32_t *width, int32_t *height);
    int32_t showRect(const void *rect);
    int32_t snapshot(const char *path);
    int32_t openSound() { return sound_.open(); }
    int32_t closeSound() { return sound_.close(); }

    PortBridges &bridges() { return bridges_; }

private:
    void post(int32_t code, intptr_t third);  // under the lock
    void followSound();  // under the lock: sound plays only at 1/1, playing, not paused

    const uint16_t coder_;
    const bool decodable_;
    PortState state_;
    PortBridges bridges_;
    DecodeWorker decoder_;
    PresentWorker presenter_;
    PortSound sound_;
};

}  // namespace viz
