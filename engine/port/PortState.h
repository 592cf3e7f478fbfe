// PortState.h - what a port's host-side calls and its two engine threads
// (decoder and presenter) share, all under one mutex per port (never a lock
// across ports, so ports fed from different threads do not wait on each
// other). The engine threads copy what they need and let go before they
// decode or call a bridge.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "VEDAVizozuDefs.h"
#include "engine/fisheye/FisheyeSettings.h"
#include "engine/input/FrameQueue.h"
#include "engine/output/VideoOutput.h"
#include "engine/present/PictureConverter.h"
#include "engine/shapes/ShapeList.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

struct PendingMessage {
    int32_t code;
    intptr_t third;
};

// A decoded picture waiting for its presentation; owns its frame reference.
struct DecodedPicture {
    AVFrame *frame = nullptr;
    uint32_t timestamp = 0;  // wordA of the frame that carried it
    bool keyFrame = false;
    uint32_t paceStamp = 0;  // what a live port paces by (StreamDecoder::Picture)
};

struct PortState {
    PortState() : queue(RY_QUEUE_MAX_FRAMES, RY_QUEUE_MAX_BYTES) {}

    std::mutex mutex;
    std::condition_variable decodeWake;   // the decoder thread waits on it
    std::condition_variable presentWake;  // the presenter thread waits on it

    void wakeAll() {
        decodeWake.notify_one();
        presentWake.notify_one();
    }

    // A port decodes while it plays and is not paused, or has steps to make.
    bool draining() const { return playing && (!paused || steps > 0); }

    void dropPictures() {
        for (DecodedPicture &picture : pictures) {
            av_frame_free(&picture.frame);
        }
        pictures.clear();
    }

    FrameQueue queue;
    std::deque<DecodedPicture> pictures;
    uint64_t epoch = 0;  // counts buffer resets: a picture of an older one is dropped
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
    bool decoderOpen = false;       // set by the decoder thread once it opened one
    bool decoderWantsRoom = false;  // the decoder waits for the presenter to take a picture
    std::unique_ptr<VideoOutput> newOutput;  // handed over by RY_Play2
    PixelRect showRect;                      // all zero: the whole picture
    bool stretch = false;                    // RY_DISPLAY_STRETCH: fill the window
    FisheyeSettings fisheye;                 // see PortView.h
    ShapeList shapes;
    std::vector<PendingMessage> messages;

    // The decoder put out the last picture of an input that ends (a record
    // file's drain marker); the presenter reports the end after it.
    bool inputEnded = false;

    // The last presented picture, for the size and snapshots.
    int32_t width = 0;
    int32_t height = 0;
    AVFrame *lastPicture = nullptr;  // a reference, owned here

    ~PortState() {
        dropPictures();
        av_frame_free(&lastPicture);
    }
};

}  // namespace viz
