// PortState.h - what a port's host-side calls and its engine thread share,
// all under one mutex per port (never a lock across ports, so ports fed
// from different threads do not wait on each other). The engine thread
// copies what it needs and lets go before it decodes or calls a bridge.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VEDAVizozuDefs.h"
#include "engine/input/FrameQueue.h"
#include "engine/output/VideoOutput.h"
#include "engine/present/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

struct PendingMessage {
    int32_t code;
    intptr_t third;
};

struct PortState {
    PortState() : queue(RY_QUEUE_MAX_FRAMES, RY_QUEUE_MAX_BYTES) {}

    std::mutex mutex;
    std::condition_variable wake;  // the engine thread waits on it

    FrameQueue queue;
    bool quit = false;
    bool playing = false;
    bool paused = false;
    int32_t mode = RY_PLAY_LOW_LATENCY;
    int32_t speed = 0;
    int32_t frameRate = 25;
    uint32_t steps = 0;        // pictures RY_OneByOne asked for
    bool refresh = false;      // present the last picture again
    bool needKeyFrame = true;  // the input refuses frames that are not key frames
    bool overflowReported = false;
    bool coderReported = false;
    intptr_t window = 0;
    std::unique_ptr<VideoOutput> newOutput;  // handed over by RY_Play2
    PixelRect showRect;                      // all zero: the whole picture
    std::vector<PendingMessage> messages;

    // The last presented picture, for the size and snapshots.
    int32_t width = 0;
    int32_t height = 0;
    AVFrame *lastPicture = nullptr;  // a reference, owned here

    ~PortState() { av_frame_free(&lastPicture); }
};

}  // namespace viz
