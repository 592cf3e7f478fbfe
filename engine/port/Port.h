// Port.h - one open live stream: the host-side calls of a port. They only
// change the port's shared state and wake its engine threads: decoding
// happens on the DecodeWorker's thread, presenting and every callback on
// the PresentWorker's.
#pragma once

#include <cstdint>
#include <optional>

#include "RYDisplay.h"
#include "codec/ParameterSets.h"
#include "engine/audio/PortSound.h"
#include "engine/base/PortBridges.h"
#include "engine/input/PictureFormat.h"
#include "engine/port/DecodeWorker.h"
#include "engine/port/PortState.h"
#include "engine/port/PortView.h"
#include "engine/port/PresentWorker.h"
#include "engine/record/RecordTee.h"

namespace viz {

class Port {
public:
    // `handle` is what the port's callbacks pass as their first value.
    Port(uint32_t handle, const MediaInfo &info);
    virtual ~Port();  // closes: returns when no callback of the port can run any more
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    // Tells the engine threads to end and shuts the bridges (BridgeGate):
    // afterwards no bridge call of the port starts. Safe on any thread.
    void shut();
    // shut(), then waits for the engine threads; not on one of them.
    virtual void close();

    int32_t input(const void *data, int32_t length, const MediaInfo &info);
    int32_t setStreamInfo(const MediaInfo &info);
    // A record file's port (engine/file/FilePort) starts and stops its reader here too.
    virtual int32_t play(intptr_t window, int32_t mode);
    virtual int32_t stop();
    int32_t pause(int32_t pause);
    int32_t setSpeed(int32_t step);
    virtual int32_t resetBuffer();
    int32_t step();
    int32_t refresh();
    int32_t pictureSize(int32_t *width, int32_t *height);
    int32_t showRect(const void *rect);
    int32_t snapshot(const char *path);
    RecordTee &record() { return record_; }
    int32_t setWindowMode(intptr_t mode) { return viz::setWindowMode(state_, mode); }
    int32_t setLookAt(intptr_t value, const float *five) {
        return viz::setLookAt(state_, value, five);
    }
    int32_t paintShape(intptr_t record, intptr_t id) { return viz::paintShape(state_, record, id); }
    int32_t paintClean() { return viz::paintClean(state_); }
    int32_t openSound() { return sound_.open(); }
    int32_t closeSound() { return sound_.close(); }

    PortBridges &bridges() { return bridges_; }
    // The threads its decoder runs now (what the thread budget granted).
    int decoderThreads() const { return decoder_.threads(); }

protected:
    PortState &state() { return state_; }
    PortSound &sound() { return sound_; }
    // The clock the pictures are presented on, before the port first plays.
    void presentOn(std::shared_ptr<PresentClock> clock) { presenter_.setClock(std::move(clock)); }
    // How the port's input is decoded, before the port first plays.
    void decodeWith(std::shared_ptr<DecodePolicy> policy) { decoder_.setPolicy(std::move(policy)); }
    void post(int32_t code, intptr_t third);  // under the lock

private:
    bool startThreads();  // under the lock
    // Marks a key frame by its data too and puts the kept parameter sets
    // before one that comes without them. A key frame whose parameter sets
    // were never received cannot start the decoder: it is taken as any other
    // frame. Parameter sets sent as a frame of their own are only kept.
    enum class FrameStart { Key, Other, ParameterSetsOnly };
    struct Prepared {
        FrameStart start = FrameStart::Other;
        bool withSets = false;     // sets of its own or put before it: its size is read
        bool streamStart = false;  // the SPS (VPS for H.265) among them: a record keeps the frame
        std::optional<rycodec::ParameterSets>
            before;  // the kept sets before the frame's own were learned
    };
    Prepared prepareFrame(const uint8_t *bytes, size_t length, bool marked, EncodedFrame &frame,
                          std::vector<uint8_t> &prefix);
    // Reads the picture format of a frame with parameter sets; false, with the
    // frame refused as the host is told, when it is beyond the size bound.
    bool admitPictureSize(EncodedFrame &frame, Prepared &prepared);
    void followSound();  // under the lock: sound plays only at 1/1, playing, not paused

    const uint16_t coder_;
    const bool decodable_;
    const rycodec::Coding coding_;
    rycodec::ParameterSets parameterSets_;  // guarded by the state's mutex
    FormatProbe formatProbe_;
    PortState state_;
    PortBridges bridges_;
    DecodeWorker decoder_;
    PresentWorker presenter_;
    PortSound sound_;
    RecordTee record_;  // last: it goes first, before the state its messages reach
};

}  // namespace viz
