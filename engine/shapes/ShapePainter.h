// ShapePainter.h - draws a port's shapes with cairo onto a 32-bit BGRX
// surface (cairo's RGB24 image format is that layout). Picture pixel
// coordinates are mapped to surface pixels here, not through a cairo
// transformation, so line widths and text sizes stay in surface pixels.
#pragma once

#include <vector>

#include "engine/output/VideoOutput.h"
#include "engine/shapes/ShapeList.h"

namespace viz {

// Surface position = (picture position - origin) * scale.
struct ShapeMapping {
    double originX = 0;
    double originY = 0;
    double scaleX = 1;
    double scaleY = 1;
};

// Draws onto BGRX pixels, or with `withAlpha` onto premultiplied ARGB
// pixels (a transparent layer).
void paintShapes(const std::vector<Shape> &shapes, const Surface &surface,
                 const ShapeMapping &mapping, bool withAlpha = false);

}  // namespace viz
