// AudioCoders.h - the audio coder numbers of the public header, as the
// libavcodec codecs that decode and encode them.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace viz {

struct AudioCoder {
    uint16_t number;  // RY_AUDIO_CODER_...
    AVCodecID codec;
    int fixedRate;     // 8000 for the telephone coders; 0: the stream carries its own
    bool needsParser;  // frames may hold several coded frames (ADTS)
};

// The coder of a number (0 meaning RY_AUDIO_CODER_G711A), or null for an
// unknown number.
const AudioCoder *audioCoderOf(uint32_t number);

}  // namespace viz
