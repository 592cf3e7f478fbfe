// SurfaceMemory.h - memory for a 32-bit surface that libswscale (or another
// vector loop) converts into: every output's surface, the draw callback's,
// and the fisheye step's copy of the camera's picture. The scaler's vector
// loops store whole blocks of pixels, so a row whose width is no multiple
// of 16 is written past its last pixel; here rows lie 64 bytes apart from a
// 64-byte aligned start, with a tail after the last row, as FFmpeg's own
// picture buffers have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/output/VideoOutput.h"

namespace viz {

// Bytes a vector store may reach past the last pixel of the last row.
constexpr size_t kSurfaceTailBytes = 64;

// The bytes from one row to the next of a surface `width` pixels wide: a
// multiple of 64, so each row has room for its pixels rounded up to 16.
// 0 for a width of 0 or less, or one too wide to address.
int32_t surfaceStride(int32_t width);

// The bytes a width x height surface takes, tail included; 0 when there is
// no such surface.
size_t surfaceBytes(int32_t width, int32_t height);

class SurfaceMemory {
public:
    // A width x height surface in this memory, which grows when it is too
    // small (what it held is then lost); pixels null when none can be had.
    Surface take(int32_t width, int32_t height);

private:
    struct Free {
        void operator()(uint8_t *pixels) const;
    };
    std::unique_ptr<uint8_t, Free> pixels_;
    size_t bytes_ = 0;
};

}  // namespace viz
