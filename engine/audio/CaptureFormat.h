// CaptureFormat.h - the engine's reading of a CaptureParams record (the
// values and ranges are documented with RY_CAPTURE_RATE in RYDisplay.h).
#pragma once

#include <cstdint>

#include "RYDisplay.h"
#include "codec/AudioCoders.h"

namespace viz {

struct CaptureFormat {
    const rycodec::AudioCoder *coder = nullptr;
    int rate = RY_CAPTURE_RATE;
    int channels = 1;
    int blockMs = RY_CAPTURE_BLOCK_MS;  // AAC: the ADTS frame's duration, rounded
    int blockFrames = 0;                // samples per channel in one block
    int periodFrames = 0;               // the device's period: divides the block
    int aacBitRate = RY_CAPTURE_AAC_BIT_RATE;
};

// RY_OK with `format` filled, or RY_E_CAPTURE_PARAMS.
int32_t readCaptureParams(const CaptureParams &params, CaptureFormat &format);

}  // namespace viz
