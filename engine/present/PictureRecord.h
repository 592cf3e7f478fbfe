// PictureRecord.h - the decode callback's description of a decoded picture:
// its format, colour space and range, and its planes where the decoder left
// them. Building it copies no pixels.
#pragma once

#include <cstddef>

#include "VEDAVizozuDefs.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

// The record of `picture`, valid while the frame is; `bytes` gets what its
// planes cover.
RyPicture describePicture(const AVFrame *picture, size_t &bytes);

}  // namespace viz
