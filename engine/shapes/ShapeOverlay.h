// ShapeOverlay.h - shapes laid onto a 4:2:0 picture itself, for fisheye
// views that dewarp the picture with its shapes. The shapes are drawn with
// cairo once per change into a transparent layer of the picture's size; each
// picture then gets the layer blended into a copy of its planes, inside the
// part the shapes cover only, so a picture with a few boxes costs little more
// than one without.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/shapes/ShapeList.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

class ShapeOverlay {
public:
    // Draws the layer again when the shapes or the picture's size changed.
    void update(const ShapeSnapshot &shapes, int32_t width, int32_t height);

    // Blends the layer into `picture`, a writable 8-bit 4:2:0 frame of the
    // layer's size, with the coefficients of its colour space and range.
    void blendInto(AVFrame *picture) const;

private:
    ShapeSnapshot drawn_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> layer_;  // premultiplied ARGB, as cairo draws it
    // The part of the layer that is not transparent, on even pixels.
    int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

}  // namespace viz
