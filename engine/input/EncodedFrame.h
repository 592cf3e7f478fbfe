// EncodedFrame.h - one frame as the host fed it, copied, or a marker: flush
// tells the decoder to drop its state at that point of the stream, drain
// (the end of a record file) to hand out every picture it still holds. The
// copy is shared, not copied again, with a record of the port.
#pragma once

#include <cstdint>

#include "engine/input/PictureFormat.h"
#include "engine/input/SharedBytes.h"

namespace viz {

struct EncodedFrame {
    enum class Kind { Video, Audio, Flush, Drain };
    Kind kind = Kind::Video;
    bool keyFrame = false;   // the decoder can start at this frame
    bool closedKey = false;  // a key frame no later picture looks past (IDR, BLA)
    uint32_t timestamp = 0;  // the host's wordA, ms
    PictureFormat format;    // of a frame with parameter sets, as read before it was queued
    SharedBytes data;
};

}  // namespace viz
