// EncodedFrame.h - one frame as the host fed it, copied, or a marker: flush
// tells the decoder to drop its state at that point of the stream, drain
// (the end of a record file) to hand out every picture it still holds.
#pragma once

#include <cstdint>
#include <vector>

namespace viz {

struct EncodedFrame {
    enum class Kind { Video, Audio, Flush, Drain };
    Kind kind = Kind::Video;
    bool keyFrame = false;
    uint32_t timestamp = 0;  // the host's wordA, ms
    std::vector<uint8_t> data;
};

}  // namespace viz
