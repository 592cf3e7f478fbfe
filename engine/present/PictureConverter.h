// PictureConverter.h - the two conversions a presenter makes with
// libswscale: a decoded picture to tightly packed I420 for decode callbacks,
// and a part of it, scaled, to an output's 32-bit surface. Keeps its scaler
// contexts and buffer between pictures so that memory stays flat.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/output/VideoOutput.h"

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace viz {

struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
};

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter &) = delete;
    PictureConverter &operator=(const PictureConverter &) = delete;

    // The picture as I420: Y, U, V planes tightly packed. Null on failure.
    const uint8_t *toI420(const AVFrame *picture, size_t &size);

    // Converts `part` of the picture (already clipped to it) into the
    // surface, scaled to the surface's size. False on failure.
    bool toSurface(const AVFrame *picture, const PixelRect &part, const Surface &surface);

private:
    SwsContext *i420_ = nullptr;
    SwsContext *surface_ = nullptr;
    std::vector<uint8_t> i420Buffer_;
    AVFrame *i420Frame_ = nullptr;
};

// The part of a width x height picture that `rect` selects: the rectangle
// clipped to the picture, the whole picture when it is empty (all zero) or
// lies wholly outside, with the left and top edges moved to even pixels for
// subsampled chroma.
PixelRect clipToPicture(const PixelRect &rect, int32_t width, int32_t height);

}  // namespace viz
