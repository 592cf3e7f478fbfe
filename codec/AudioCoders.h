// AudioCoders.h - the audio coders of the public header (RY_AUDIO_CODER_*)
// as libavcodec codecs, with what a raw stream of each carries: one table
// for the engine, the host tool and the tests.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/codec_par.h>
}

#include "RYDisplay.h"

namespace rycodec {

struct AudioCoder {
    uint16_t number;  // RY_AUDIO_CODER_...
    AVCodecID codec;
    const char *name;       // for people
    const char *encoder;    // libavcodec's encoder
    const char *rawFormat;  // libavformat's muxer of a bare stream of it
    int fixedRate;          // 8000 for the telephone coders; 0: the stream carries its own
    int bitsPerSample;      // of the fixed-rate coders, mono; 0 for AAC
    bool needsParser;       // frames may hold several coded frames (ADTS)
};

inline constexpr AudioCoder kAudioCoders[] = {
    {RY_AUDIO_CODER_G711U, AV_CODEC_ID_PCM_MULAW, "G.711 mu-law", "pcm_mulaw", "mulaw", 8000, 8,
     false},
    {RY_AUDIO_CODER_G711A, AV_CODEC_ID_PCM_ALAW, "G.711 A-law", "pcm_alaw", "alaw", 8000, 8, false},
    {RY_AUDIO_CODER_G726, AV_CODEC_ID_ADPCM_G726LE, "G.726", "g726le", "g726le", 8000, 4, false},
    {RY_AUDIO_CODER_AAC, AV_CODEC_ID_AAC, "AAC", "aac", "adts", 0, 0, true},
    {RY_AUDIO_CODER_PCM, AV_CODEC_ID_PCM_S16LE, "PCM", "pcm_s16le", "s16le", 8000, 16, false},
};

// The coder of a number (0 meaning RY_AUDIO_CODER_G711A, as records say),
// or null for an unknown number.
constexpr const AudioCoder *audioCoderOf(uint32_t number) {
    if (number == 0) {
        number = RY_AUDIO_CODER_G711A;
    }
    for (const AudioCoder &coder : kAudioCoders) {
        if (coder.number == number) {
            return &coder;
        }
    }
    return nullptr;
}

// The coder carried as libavcodec's `codec`, or null.
constexpr const AudioCoder *audioCoderOfCodec(AVCodecID codec) {
    for (const AudioCoder &coder : kAudioCoders) {
        if (coder.codec == codec) {
            return &coder;
        }
    }
    return nullptr;
}

// The coder of the table a stream with these parameters is, or null. The
// fixed-rate coders are mono at their rate; G.726 only with 4-bit codes.
inline const AudioCoder *audioCoderOfStream(const AVCodecParameters &par) {
    const AudioCoder *coder = audioCoderOfCodec(par.codec_id);
    if (coder == nullptr) {
        return nullptr;
    }
    if (coder->fixedRate != 0 &&
        (par.sample_rate != coder->fixedRate || par.ch_layout.nb_channels != 1)) {
        return nullptr;
    }
    if (coder->number == RY_AUDIO_CODER_G726 && par.bits_per_coded_sample != 4 &&
        !(par.bits_per_coded_sample == 0 && par.bit_rate == 32000)) {
        return nullptr;
    }
    return coder;
}

// Samples in `bytes` of a fixed-rate coder's mono stream.
constexpr int64_t samplesIn(const AudioCoder &coder, int64_t bytes) {
    return coder.bitsPerSample > 0 ? bytes * 8 / coder.bitsPerSample : 0;
}

}  // namespace rycodec
