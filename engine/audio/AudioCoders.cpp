/*
 * Looks up the libavcodec codec for a coder number in a small constant table.
 */
#include "engine/audio/AudioCoders.h"

#include "RYDisplay.h"

namespace viz {
namespace {

constexpr AudioCoder kCoders[] = {
    {RY_AUDIO_CODER_G711U, AV_CODEC_ID_PCM_MULAW, 8000, false},
    {RY_AUDIO_CODER_G711A, AV_CODEC_ID_PCM_ALAW, 8000, false},
    {RY_AUDIO_CODER_G726, AV_CODEC_ID_ADPCM_G726LE, 8000, false},
    {RY_AUDIO_CODER_AAC, AV_CODEC_ID_AAC, 0, true},
    {RY_AUDIO_CODER_PCM, AV_CODEC_ID_PCM_S16LE, 8000, false},
};

}  // namespace

// The result points into the static table: it stays valid throughout, and equal coders have equal
// addresses, which AudioDecoder relies on.
const AudioCoder *audioCoderOf(uint32_t number) {
    if (number == 0) {
        number = RY_AUDIO_CODER_G711A;
    }
    for (const AudioCoder &coder : kCoders) {
        if (coder.number == number) {
            return &coder;
        }
    }
    return nullptr;
}

}  // namespace viz
