/*
 * Draws a list of shapes through cairo straight into the caller's pixel memory. paintShapes()
 * wraps that memory in a cairo surface and calls paintOne() for the shapes in list order, so later
 * ones cover earlier ones. Points are mapped to surface pixels before cairo sees them, and Snap
 * rounds those of lines and outlines.
 */
#include "engine/shapes/ShapePainter.h"

#include <cairo.h>

#include <cmath>

namespace viz {
namespace {

// Line ends on pixel centres for odd widths and on pixel edges for even
// ones, so that lines of whole widths come out crisp.
struct Snap {
    const ShapeMapping &mapping;
    double half;

    // With origin 10 and scale 2, 13.2 maps to 6.4 and rounds to 6. A line of width 1 then runs at
    // 6.5 and fills exactly the pixel from 6 to 7.
    double x(float value) const {
        return std::round((value - mapping.originX) * mapping.scaleX) + half;
    }
    double y(float value) const {
        return std::round((value - mapping.originY) * mapping.scaleY) + half;
    }
};

void paintOne(cairo_t *cr, const RyShape &shape, const ShapeMapping &mapping) {
    const double width = shape.lineWidth > 0 ? shape.lineWidth : 1.0;
    const Snap snap{mapping, std::fmod(std::round(width), 2.0) == 1.0 ? 0.5 : 0.0};
    // The colour is 0xAARRGGBB with plain, not premultiplied, channels; cairo multiplies by alpha
    // itself when it draws.
    cairo_set_source_rgba(cr, ((shape.color >> 16) & 0xff) / 255.0,
                          ((shape.color >> 8) & 0xff) / 255.0, (shape.color & 0xff) / 255.0,
                          ((shape.color >> 24) & 0xff) / 255.0);
    cairo_set_line_width(cr, width);
    const bool filled = (shape.flags & RY_SHAPE_FILLED) != 0;
    const RyShapePoint *p = shape.points;
    switch (shape.kind) {
    case RY_SHAPE_RECTANGLE: {
        const double x0 = snap.x(p[0].x), y0 = snap.y(p[0].y);
        const double x1 = snap.x(p[1].x), y1 = snap.y(p[1].y);
        // The two corners may come in any order: (10, 20) and (4, 8) give a rectangle at (4, 8), 6
        // wide and 12 high, at scale 1 without the half-pixel shift.
        cairo_rectangle(cr, std::fmin(x0, x1), std::fmin(y0, y1), std::fabs(x1 - x0),
                        std::fabs(y1 - y0));
        filled ? cairo_fill(cr) : cairo_stroke(cr);
        break;
    }
    case RY_SHAPE_LINE:
    case RY_SHAPE_POLYLINE:
    case RY_SHAPE_POLYGON:
        cairo_move_to(cr, snap.x(p[0].x), snap.y(p[0].y));
        for (int32_t i = 1; i < shape.pointCount; ++i) {
            cairo_line_to(cr, snap.x(p[i].x), snap.y(p[i].y));
        }
        if (shape.kind == RY_SHAPE_POLYGON) {
            cairo_close_path(cr);
            // Only a polygon is closed and can be filled; lines and polylines are stroked even
            // with the filled flag set.
            if (filled) {
                cairo_fill(cr);
                break;
            }
        }
        cairo_stroke(cr);
        break;
    case RY_SHAPE_TEXT:
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, shape.fontSize > 0 ? shape.fontSize : 16.0);
        // The point is the left end of the text's baseline, not its top corner, and it is not
        // rounded to whole pixels.
        cairo_move_to(cr, (p[0].x - mapping.originX) * mapping.scaleX,
                      (p[0].y - mapping.originY) * mapping.scaleY);
        cairo_show_text(cr, shape.text);
        // Showing text leaves a current point behind its last glyph; this drops it before the next
        // shape.
        cairo_new_path(cr);
        break;
    default:
        break;
    }
}

}  // namespace

void paintShapes(const std::vector<Shape> &shapes, const Surface &surface,
                 const ShapeMapping &mapping, bool withAlpha) {
    if (shapes.empty() || surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) {
        return;
    }
    cairo_surface_t *target = cairo_image_surface_create_for_data(
        surface.pixels, withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, surface.width,
        surface.height, surface.stride);
    cairo_t *cr = cairo_create(target);
    // cairo_create() reports failure through the status, not a null pointer, so a refused surface
    // skips the drawing and the cleanup below still runs.
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        for (const Shape &shape : shapes) {
            paintOne(cr, shape.record, mapping);
        }
    }
    cairo_destroy(cr);
    // Completes pending drawing, so that the caller can read the pixels directly afterwards.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

}  // namespace viz
