// Port.h - one open live stream: the host-side calls of a port. They only
// change the port's shared state and wake its engine threads: decoding
// happens on the DecodeWorker's thread, presenting and every callback on
// the PresentWorker's.
#pragma once

#include <cstdint>

#include "RYDisplay.h"
#include "engine/input/ParameterSets.h"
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

    // Tells the engine threads to end and shuts the bridges (BridgeGate):
    // afterwards no bridge call of the port starts. Safe on any thread.
    void shut();
    // shut(), then waits for the engine threads; not on one of them.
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

    PortBridges &bridges() { return bridges_; }
    // The threads its decoder runs now (what the thread budget granted).
    int decoderThreads() const { return decoder_.threads(); }

private:
    void post(int32_t code, intptr_t third);  // under the lock
    // Marks a key frame by its data too and puts the kept parameter sets
    // before one that comes without them. A key frame whose parameter sets
    // were never received cannot start the decoder: it is taken as any other
    // frame. Parameter sets sent as a frame of their own are only kept.
    enum class FrameStart { Key, Other, ParameterSetsOnly };
    FrameStart prepareFrame(const uint8_t *bytes, size_t length, bool marked, EncodedFrame &frame);

    const uint16_t coder_;
    const bool decodable_;
    const NalCoding coding_;
    ParameterSets parameterSets_;  // guarded by the state's mutex
    PortState state_;
    PortBridges bridges_;
    DecodeWorker decoder_;
    PresentWorker presenter_;
};

}  // namespace viz
