/*
 * Turns a caller's capture parameters into a checked format with its block and device period
 * worked out in samples. Zero fields first take their defaults, then the values are tested against
 * what the chosen coder allows. AAC has its block fixed by the codec's frame, while the other
 * coders derive it from the requested milliseconds and get their period from periodOf().
 */
#include "engine/audio/CaptureFormat.h"

namespace viz {
namespace {

constexpr int kAacFrameSamples = 1024;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 48000;
constexpr int kMaxPeriodMs = 40;

// The device period: the longest whole number of milliseconds up to 40 that
// divides the block and holds whole samples (SDL's disk driver paces in
// whole milliseconds and reads once per period), else the block itself.
int periodOf(int rate, int blockMs, int blockFrames) {
    // Counts down, so the first match is the longest. At 8000 Hz with a 60 ms block, 40 to 31 do
    // not divide 60; 30 does, giving 240 samples.
    for (int ms = kMaxPeriodMs; ms >= 1; --ms) {
        if (blockMs % ms == 0 && (rate * ms) % 1000 == 0) {
            return rate * ms / 1000;
        }
    }
    return blockFrames;
}

}  // namespace

int32_t readCaptureParams(const CaptureParams &params, CaptureFormat &format) {
    // The caller's old content is gone even when the parameters are refused, so `format` may be
    // used only after RY_OK.
    format = CaptureFormat{};
    format.coder = rycodec::audioCoderOf(params.word4);
    if (format.coder == nullptr || params.zero20 != 0) {
        return RY_E_CAPTURE_PARAMS;
    }
    const uint32_t rate = params.word0 != 0 ? params.word0 : RY_CAPTURE_RATE;
    const uint32_t blockMs = params.word8 != 0 ? params.word8 : RY_CAPTURE_BLOCK_MS;
    const uint32_t channels = params.field12 != 0 ? params.field12 : 1;
    const uint32_t bits = params.field14 != 0 ? params.field14 : 16;
    const uint32_t bitRate = params.word16 != 0 ? params.word16 : RY_CAPTURE_AAC_BIT_RATE;
    if (blockMs < RY_CAPTURE_BLOCK_MS_MIN || blockMs > RY_CAPTURE_BLOCK_MS_MAX || bits != 16) {
        return RY_E_CAPTURE_PARAMS;
    }
    // Coders with a fixed rate take just that rate, in mono. PCM is exempt and goes by the general
    // range below.
    if (format.coder->fixedRate != 0 && format.coder->number != RY_AUDIO_CODER_PCM) {
        if (rate != static_cast<uint32_t>(format.coder->fixedRate) || channels != 1) {
            return RY_E_CAPTURE_PARAMS;
        }
    } else if (rate < kMinRate || rate > kMaxRate || channels > 2) {
        return RY_E_CAPTURE_PARAMS;
    }
    const bool aac = format.coder->number == RY_AUDIO_CODER_AAC;
    if (aac && (bitRate < 8000 || bitRate > 320000)) {
        return RY_E_CAPTURE_PARAMS;
    }
    format.rate = static_cast<int>(rate);
    format.channels = static_cast<int>(channels);
    format.aacBitRate = static_cast<int>(bitRate);
    if (aac) {
        format.blockFrames = kAacFrameSamples;
        // Adding half the rate rounds to the nearest millisecond: 11025 Hz gives 93 for 92.88. The
        // requested block length is not used for AAC.
        format.blockMs = (kAacFrameSamples * 1000 + format.rate / 2) / format.rate;
        format.periodFrames = kAacFrameSamples;
        for (int divisor = 2; divisor <= 64; divisor *= 2) {
            // The largest power-of-two part of the frame that is whole ms.
            const int frames = kAacFrameSamples / divisor;
            // At 16000 Hz, 512 samples are exactly 32 ms and become the period. At 44100 Hz no
            // part fits, so the whole frame of 1024 stays.
            if ((frames * 1000) % format.rate == 0) {
                format.periodFrames = frames;
                break;
            }
        }
        return RY_OK;
    }
    // A block must hold whole samples: 22050 Hz and 20 ms make 441, but 11025 Hz and 20 ms would
    // make 220.5 and are refused.
    if ((rate * blockMs) % 1000 != 0) {
        return RY_E_CAPTURE_PARAMS;
    }
    format.blockMs = static_cast<int>(blockMs);
    format.blockFrames = static_cast<int>(rate * blockMs / 1000);
    format.periodFrames = periodOf(format.rate, format.blockMs, format.blockFrames);
    return RY_OK;
}

}  // namespace viz
