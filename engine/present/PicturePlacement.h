// PicturePlacement.h - where a picture lies on an output's surface: the
// whole surface when stretched or headless, else the largest rectangle of
// the picture's shape, centred, with black bars beside or above and below.
#pragma once

#include <cstdint>

#include "engine/output/VideoOutput.h"
#include "engine/present/PictureConverter.h"

namespace viz {

// The rectangle for a width x height picture (or shown part) with sample
// aspect ratio sampleWidth:sampleHeight (0:any counts as square pixels) on
// a surface of surfaceWidth x surfaceHeight. At least 1 x 1 on any surface
// that has pixels.
PixelRect placePicture(int32_t width, int32_t height, int32_t sampleWidth, int32_t sampleHeight,
                       int32_t surfaceWidth, int32_t surfaceHeight, bool stretch);

// Paints everything outside `picture` black, so bars never show what the
// host drew on an earlier picture.
void paintOutside(const Surface &surface, const PixelRect &picture);

}  // namespace viz
