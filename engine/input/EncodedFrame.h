// EncodedFrame.h - one frame as the host fed it, copied, or a flush marker
// that tells the decoder to drop its state at that point of the stream.
#pragma once

#include <cstdint>
#include <vector>

namespace viz {

struct EncodedFrame {
    enum class Kind { Video, Audio, Flush };
    Kind kind = Kind::Video;
    bool keyFrame = false;   // the decoder can start at this frame
    bool closedKey = false;  // a key frame no later picture looks past (IDR, BLA)
    uint32_t timestamp = 0;  // the host's wordA, ms
    std::vector<uint8_t> data;
};

}  // namespace viz
