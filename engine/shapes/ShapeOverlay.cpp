/*
 * Draws shapes into a transparent layer and blends that layer into the planes of 4:2:0 pictures.
 * update() must run first: it repaints the layer when needed and records the rectangle that holds
 * painted pixels. blendInto() then walks only that rectangle, first for luma at full resolution,
 * then for chroma with one sample per 2x2 block. The layer is not changed by blending, so it
 * serves for picture after picture.
 */
#include "engine/shapes/ShapeOverlay.h"

#include <algorithm>
#include <cstring>

#include "engine/output/VideoOutput.h"
#include "engine/shapes/ShapePainter.h"

namespace viz {
namespace {

// Rows of an RGB to Y'CbCr matrix, for values 0 to 255, and the offsets.
struct Coefficients {
    float y[3], u[3], v[3];
    float yOffset;
};

// A colour space other than BT.709, including an unspecified one, gets the BT.601 weights. Limited
// range scales luma by 219/255 and adds 16, so white gives 255 * 219/255 + 16 = 235 and black 16.
// Each chroma row sums to zero, which leaves greys at the neutral 128.
Coefficients coefficientsOf(const AVFrame *picture) {
    const bool full =
        picture->format == AV_PIX_FMT_YUVJ420P || picture->color_range == AVCOL_RANGE_JPEG;
    const bool bt709 = picture->colorspace == AVCOL_SPC_BT709;
    const float kr = bt709 ? 0.2126f : 0.299f;
    const float kb = bt709 ? 0.0722f : 0.114f;
    const float kg = 1 - kr - kb;
    const float ys = full ? 1.0f : 219.0f / 255.0f;
    const float cs = full ? 1.0f : 224.0f / 255.0f;
    return Coefficients{{kr * ys, kg * ys, kb * ys},
                        {-kr / (1 - kb) / 2 * cs, -kg / (1 - kb) / 2 * cs, 0.5f * cs},
                        {0.5f * cs, -kg / (1 - kr) / 2 * cs, -kb / (1 - kr) / 2 * cs},
                        full ? 0.0f : 16.0f};
}

}  // namespace

void ShapeOverlay::update(const ShapeSnapshot &shapes, int32_t width, int32_t height) {
    // Comparing pointers is enough because ShapeList makes a new vector for each change. Holding
    // drawn_ also keeps the old vector alive, so its address cannot be reused by a new one.
    if (shapes == drawn_ && width == width_ && height == height_) {
        return;
    }
    drawn_ = shapes;
    width_ = width;
    height_ = height;
    layer_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    paintShapes(*shapes,
                Surface{reinterpret_cast<uint8_t *>(layer_.data()), width, height, width * 4},
                ShapeMapping{}, true);
    // The bounds start inside out, so the first painted pixel sets all four. If nothing is
    // painted, right_ stays at 0 and blendInto() returns early.
    left_ = width;
    top_ = height;
    right_ = 0;
    bottom_ = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *row = &layer_[static_cast<size_t>(y) * static_cast<size_t>(width)];
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] != 0) {
                left_ = std::min(left_, x);
                right_ = std::max(right_, x + 1);
                top_ = std::min(top_, y);
                bottom_ = std::max(bottom_, y + 1);
            }
        }
    }
    // Widened to whole 2x2 chroma blocks: columns 5 to 8 (left 5, right 9) become 4 to 10, right
    // exclusive. With an odd width of 101, a right edge of 102 is cut back to 101.
    left_ &= ~1;
    top_ &= ~1;
    right_ = std::min((right_ + 1) & ~1, width);
    bottom_ = std::min((bottom_ + 1) & ~1, height);
}

void ShapeOverlay::blendInto(AVFrame *picture) const {
    if (picture->width != width_ || picture->height != height_ || right_ <= left_) {
        return;
    }
    const Coefficients c = coefficientsOf(picture);
    auto channels = [&](int32_t x, int32_t y, float &a, float &r, float &g, float &b) {
        const uint32_t p =
            layer_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
        a = static_cast<float>(p >> 24) / 255.0f;
        r = static_cast<float>((p >> 16) & 255);
        g = static_cast<float>((p >> 8) & 255);
        b = static_cast<float>(p & 255);
    };
    // Most of the layer is transparent: such pixels are passed over before
    // any arithmetic.
    const auto clear = [&](int32_t x, int32_t y) {
        // Chroma blocks at an odd edge reach past the layer: at width 101, block 50 spans columns
        // 100 and 101. Positions outside count as transparent and are not read.
        return x >= width_ || y >= height_ ||
               layer_[static_cast<size_t>(y) * static_cast<size_t>(width_) +
                      static_cast<size_t>(x)] == 0;
    };
    for (int32_t y = top_; y < bottom_; ++y) {
        uint8_t *luma = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int32_t x = left_; x < right_; ++x) {
            if (clear(x, y)) {
                continue;
            }
            float a, r, g, b;
            channels(x, y, a, r, g, b);
            if (a > 0) {  // premultiplied: the colour already carries its alpha
                // The offset is weighted by alpha because the picture's share, scaled by 1 - a,
                // carries its own part of it. In limited range, pixel 0x80808080 over luma 16
                // gives about 8 + 118, stored as 126; the added 0.5 rounds, since the cast
                // truncates.
                const float shape = c.y[0] * r + c.y[1] * g + c.y[2] * b + c.yOffset * a;
                luma[x] = static_cast<uint8_t>(
                    std::clamp(luma[x] * (1 - a) + shape + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    for (int32_t y = top_ / 2; y < (bottom_ + 1) / 2; ++y) {
        uint8_t *u = picture->data[1] + static_cast<ptrdiff_t>(y) * picture->linesize[1];
        uint8_t *v = picture->data[2] + static_cast<ptrdiff_t>(y) * picture->linesize[2];
        for (int32_t x = left_ / 2; x < (right_ + 1) / 2; ++x) {
            if (clear(2 * x, 2 * y) && clear(2 * x + 1, 2 * y) && clear(2 * x, 2 * y + 1) &&
                clear(2 * x + 1, 2 * y + 1)) {
                continue;
            }
            float a = 0, r = 0, g = 0, b = 0;
            int n = 0;
            // Averages only the pixels inside the layer, so n is 4, or 2 or 1 at an odd edge. One
            // opaque red pixel among four gives a = 0.25 and r = 63.75; over neutral chroma in
            // limited BT.601, u becomes 119 and v 156.
            for (int32_t dy = 0; dy < 2 && 2 * y + dy < height_; ++dy) {
                for (int32_t dx = 0; dx < 2 && 2 * x + dx < width_; ++dx) {
                    float pa, pr, pg, pb;
                    channels(2 * x + dx, 2 * y + dy, pa, pr, pg, pb);
                    a += pa, r += pr, g += pg, b += pb;
                    ++n;
                }
            }
            if (a <= 0) {
                continue;
            }
            a /= static_cast<float>(n), r /= static_cast<float>(n), g /= static_cast<float>(n),
                b /= static_cast<float>(n);
            const float su = c.u[0] * r + c.u[1] * g + c.u[2] * b + 128 * a;
            const float sv = c.v[0] * r + c.v[1] * g + c.v[2] * b + 128 * a;
            u[x] = static_cast<uint8_t>(std::clamp(u[x] * (1 - a) + su + 0.5f, 0.0f, 255.0f));
            v[x] = static_cast<uint8_t>(std::clamp(v[x] * (1 - a) + sv + 0.5f, 0.0f, 255.0f));
        }
    }
}

}  // namespace viz
