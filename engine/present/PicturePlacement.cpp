/*
 * Fits a picture's displayed shape into a surface and blackens what is left over. placePicture
 * keeps its rectangle within a surface that has pixels, and paintOutside relies on that, since it
 * takes its byte counts from the rectangle's edges unchecked.
 */
#include "engine/present/PicturePlacement.h"

#include <algorithm>
#include <cstring>

namespace viz {

PixelRect placePicture(int32_t width, int32_t height, int32_t sampleWidth, int32_t sampleHeight,
                       int32_t surfaceWidth, int32_t surfaceHeight, bool stretch) {
    const PixelRect whole{0, 0, surfaceWidth, surfaceHeight};
    if (stretch || width <= 0 || height <= 0 || surfaceWidth <= 0 || surfaceHeight <= 0) {
        return whole;
    }
    if (sampleWidth <= 0 || sampleHeight <= 0) {
        sampleWidth = 1;
        sampleHeight = 1;
    }
    // The shape as displayed: aspectWidth : aspectHeight.
    const int64_t aspectWidth = int64_t{width} * sampleWidth;
    const int64_t aspectHeight = int64_t{height} * sampleHeight;
    int64_t placedWidth = surfaceWidth;
    int64_t placedHeight = surfaceHeight;
    // Cross products compare the shapes without dividing. A 704x576 picture with 12:11 samples has
    // shape 8448:6336; on 1920x1080 the surface is wider, so the width becomes 1440 and left 240.
    // Adding half the divisor rounds to nearest.
    if (int64_t{surfaceWidth} * aspectHeight > int64_t{surfaceHeight} * aspectWidth) {
        placedWidth = (int64_t{surfaceHeight} * aspectWidth + aspectHeight / 2) / aspectHeight;
    } else {
        placedHeight = (int64_t{surfaceWidth} * aspectHeight + aspectWidth / 2) / aspectWidth;
    }
    // A very thin shape can round to 0, which would leave the scaler an empty target.
    placedWidth = std::clamp<int64_t>(placedWidth, 1, surfaceWidth);
    placedHeight = std::clamp<int64_t>(placedHeight, 1, surfaceHeight);
    const auto left = static_cast<int32_t>((surfaceWidth - placedWidth) / 2);
    const auto top = static_cast<int32_t>((surfaceHeight - placedHeight) / 2);
    return PixelRect{left, top, left + static_cast<int32_t>(placedWidth),
                     top + static_cast<int32_t>(placedHeight)};
}

void paintOutside(const Surface &surface, const PixelRect &picture) {
    if (surface.pixels == nullptr) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(surface.width) * 4;
    for (int32_t y = 0; y < surface.height; ++y) {
        uint8_t *row = surface.pixels + static_cast<ptrdiff_t>(y) * surface.stride;
        if (y < picture.top || y >= picture.bottom) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        // Pixels between left and right stay untouched for the picture itself, as does row padding
        // beyond the surface's width.
        std::memset(row, 0, static_cast<size_t>(picture.left) * 4);
        std::memset(row + static_cast<ptrdiff_t>(picture.right) * 4, 0,
                    static_cast<size_t>(surface.width - picture.right) * 4);
    }
}

}  // namespace viz
