// DewarpCell.h - one cell of a dewarped view: its corners in the source, the
// planes it samples and the plain loops every processor runs. The vector
// loops (engine/fisheye/x86/) form the same sums, so both give the same
// pixels; CellLoops is the table through which the dewarper calls either.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace viz::dewarp {

// An 8-bit sample at 16.16 position (x, y), p at its top left neighbour:
// 7-bit weights across, 8-bit weights down, one rounding at the end. The
// vector path forms the same sums, so both give the same pixels.
inline uint8_t sample8(const uint8_t *p, int32_t stride, int32_t x, int32_t y) {
    const int32_t fx = (x >> 9) & 127;
    const int32_t fy = (y >> 8) & 255;
    const int32_t top = p[0] * (128 - fx) + p[1] * fx;
    const int32_t bottom = p[stride] * (128 - fx) + p[stride + 1] * fx;
    return static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 16384) >> 15);
}

// A 32-bit pixel (four 8-bit channels) sampled as sample8 does each.
inline uint32_t sample32(const uint8_t *p, int32_t stride, int32_t x, int32_t y) {
    const int32_t fx = (x >> 9) & 127;
    const int32_t fy = (y >> 8) & 255;
    uint32_t pixel = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const int32_t top = p[ch] * (128 - fx) + p[4 + ch] * fx;
        const int32_t bottom = p[stride + ch] * (128 - fx) + p[stride + 4 + ch] * fx;
        pixel |= static_cast<uint32_t>((top * (256 - fy) + bottom * fy + 16384) >> 15) << (8 * ch);
    }
    return pixel;
}

// A cell's corners in the plane's 16.16 positions. Every position in the
// cell lies within the corners' bounds, less up to a cell's count of units
// (the steps are rounded down).
struct Corners {
    int64_t x00, y00, x01, y01, x10, y10, x11, y11;
    int logCell;

    // Row r starts at (x, y) and steps by (dx, dy): down the cell's left
    // and right edges, then across.
    void row(int32_t r, int32_t &x, int32_t &y, int32_t &dx, int32_t &dy) const {
        const auto lx = static_cast<int32_t>(x00 + (((x10 - x00) * r) >> logCell));
        const auto ly = static_cast<int32_t>(y00 + (((y10 - y00) * r) >> logCell));
        const auto rx = static_cast<int32_t>(x01 + (((x11 - x01) * r) >> logCell));
        const auto ry = static_cast<int32_t>(y01 + (((y11 - y01) * r) >> logCell));
        x = lx;
        y = ly;
        dx = (rx - lx) >> logCell;
        dy = (ry - ly) >> logCell;
    }

    // True when every position has its four neighbours in a source of
    // width x height, so the cell needs no check per pixel.
    bool inside(int32_t width, int32_t height) const {
        const int64_t slack = int64_t{1} << logCell;
        const int64_t left = std::min({x00, x01, x10, x11}) - slack;
        const int64_t right = std::max({x00, x01, x10, x11});
        const int64_t top = std::min({y00, y01, y10, y11}) - slack;
        const int64_t bottom = std::max({y00, y01, y10, y11});
        return left >= 0 && top >= 0 && (right >> 16) < width - 1 && (bottom >> 16) < height - 1;
    }
};

// One 8-bit plane sampled cell by cell.
struct Plane8 {
    const uint8_t *source;
    int32_t stride, maxX, maxY;  // positions below max have all four neighbours
    uint8_t black;

    void row(int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t *out, int32_t count) const {
        for (int32_t k = 0; k < count; ++k, x += dx, y += dy) {
            const int32_t ix = x >> 16;
            const int32_t iy = y >> 16;
            if (static_cast<uint32_t>(ix) >= static_cast<uint32_t>(maxX) ||
                static_cast<uint32_t>(iy) >= static_cast<uint32_t>(maxY)) {
                out[k] = black;
                continue;
            }
            out[k] = sample8(source + static_cast<ptrdiff_t>(iy) * stride + ix, stride, x, y);
        }
    }

    void cell(const Corners &c, int32_t rows, int32_t count, uint8_t *out, ptrdiff_t pitch) const {
        for (int32_t r = 0; r < rows; ++r) {
            int32_t x, y, dx, dy;
            c.row(r, x, y, dx, dy);
            row(x, y, dx, dy, out + r * pitch, count);
        }
    }
};

// One plane of 32-bit pixels (B, G, R, X), black being 0.
struct Plane32 {
    const uint8_t *source;
    int32_t stride, maxX, maxY;

    void row(int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t *out, int32_t count) const {
        for (int32_t k = 0; k < count; ++k, x += dx, y += dy) {
            const int32_t ix = x >> 16;
            const int32_t iy = y >> 16;
            uint32_t pixel = 0;
            if (static_cast<uint32_t>(ix) < static_cast<uint32_t>(maxX) &&
                static_cast<uint32_t>(iy) < static_cast<uint32_t>(maxY)) {
                pixel = sample32(
                    source + static_cast<ptrdiff_t>(iy) * stride + static_cast<ptrdiff_t>(ix) * 4,
                    stride, x, y);
            }
            std::memcpy(out + k * 4, &pixel, 4);
        }
    }

    void cell(const Corners &c, int32_t rows, int32_t count, uint8_t *out, ptrdiff_t pitch) const {
        for (int32_t r = 0; r < rows; ++r) {
            int32_t x, y, dx, dy;
            c.row(r, x, y, dx, dy);
            row(x, y, dx, dy, out + r * pitch, count);
        }
    }
};

// The loops that sample one cell: of one 8-bit plane or two that share
// their geometry (count 1 or 2, outs one target each), or of 32-bit pixels.
// `inside` tells that every position has its four neighbours in the source
// (Corners::inside), so a loop may skip its per-pixel checks.
struct CellLoops {
    void (*cell8)(const Plane8 *planes, int count, const Corners &c, bool inside, int32_t rows,
                  int32_t columns, uint8_t *const *outs, ptrdiff_t pitch);
    void (*cell32)(const Plane32 &plane, const Corners &c, bool inside, int32_t rows, int32_t count,
                   uint8_t *out, ptrdiff_t pitch);
};

}  // namespace viz::dewarp
