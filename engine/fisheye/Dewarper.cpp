/*
 * Fills output planes by walking the map's tiles cell by cell, each cell either painted black or
 * sampled between its four grid corners. The public functions wrap the raw planes as Plane8 or
 * Plane32 and give walkCells two callbacks, so the walk, the split into bands and the chroma
 * scaling exist once for both pixel sizes. Sampling goes through a CellLoops table that loopsFor
 * picks. Only that pick outlives a call, and a picture is complete once every part of its Band has
 * run.
 */
#include "engine/fisheye/Dewarper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/fisheye/DewarpCell.h"
#if defined(VIZ_DEWARP_AVX2)
#include "engine/fisheye/x86/DewarpCellAvx2.h"
#endif

namespace viz {
namespace {

using dewarp::CellLoops;
using dewarp::Corners;
using dewarp::Plane32;
using dewarp::Plane8;

// The unnamed flag says that the whole cell lies inside the source. It is only a shortcut for
// loops that can skip their per-pixel checks, so dropping it here cannot change a pixel.
void plainCell8(const Plane8 *planes, int count, const Corners &c, bool, int32_t rows,
                int32_t columns, uint8_t *const *outs, ptrdiff_t pitch) {
    for (int p = 0; p < count; ++p) {
        planes[p].cell(c, rows, columns, outs[p], pitch);
    }
}

void plainCell32(const Plane32 &plane, const Corners &c, bool, int32_t rows, int32_t count,
                 uint8_t *out, ptrdiff_t pitch) {
    plane.cell(c, rows, count, out, pitch);
}

constexpr CellLoops kPlainLoops{plainCell8, plainCell32};

// The loops of a path, the fastest chosen once, at the first view.
const CellLoops &loopsFor(SamplerPath path) {
#if defined(VIZ_DEWARP_AVX2)
    // A function-local static is initialised once even if several threads arrive together. A null
    // table means the processor lacks AVX2, and the plain loops take over.
    static const CellLoops *const fastest = [] {
        const CellLoops *avx2 = dewarp::avx2CellLoops();
        return avx2 != nullptr ? avx2 : &kPlainLoops;
    }();
    return path == SamplerPath::Fastest ? *fastest : kPlainLoops;
#else
    (void)path;
    return kPlainLoops;
#endif
}

// Walks the band's cells (kCell x kCell output pixels) tile by tile, so
// that the source pixels one cell reads stay in the first-level cache while
// its rows are made: blank(first, rows, count) for a cell past the lens,
// sample(corners, first, rows, count) for the others, `first` being the
// cell's top left output pixel.
template <class Blank, class Sample>
void walkCells(const DewarpMap &map, const PlaneTarget &target, int shift, int bytes, Band band,
               const Blank &blank, const Sample &sample) {
    const int32_t cell = DewarpMap::kCell >> shift;
    const int logCell = DewarpMap::kLogCell - shift;
    for (const DewarpTile &tile : map.tiles()) {
        const int32_t left = tile.left >> shift;
        const int32_t top = tile.top >> shift;
        // Chroma sizes round up, so an odd edge keeps its last column: a tile at 0 that is 5 wide
        // gives (0 + 5 + 1) >> 1 = 3 chroma columns. The clamp keeps writes within the target; a
        // tile wholly past it gets no cells.
        const int32_t width =
            std::min((tile.left + tile.width + shift) >> shift, target.width) - left;
        const int32_t height =
            std::min((tile.top + tile.height + shift) >> shift, target.height) - top;
        // Grid positions in this plane's pixels: chroma positions are half
        // the luma ones, a quarter pixel to the left and up.
        const auto point = [&](int32_t i, int32_t j, int axis) -> int64_t {
            // The grid holds x and y side by side, row after row, with tile.columns points to a
            // row.
            const int32_t value = tile.fixed[static_cast<size_t>(i * tile.columns + j) * 2 +
                                             static_cast<size_t>(axis)];
            // Positions are 16.16 fixed point, so 16384 is a quarter pixel. Luma 10.0 (655360)
            // becomes 327680 - 16384 = 311296, or 4.75, which is (10 + 0.5) / 2 - 0.5.
            return shift ? (value >> 1) - 16384 : value;
        };
        const auto visit = [&](int32_t gx, int32_t gy) {
            // Cells at the right and bottom edges are cut short, but logCell stays that of a full
            // cell, so the corners' positions are still spread over the full cell and the scale
            // holds up to the edge.
            const int32_t rows = std::min(cell, height - gy * cell);
            const int32_t count = std::min(cell, width - gx * cell);
            uint8_t *first = target.data + static_cast<ptrdiff_t>(top + gy * cell) * target.stride +
                             static_cast<ptrdiff_t>(left + gx * cell) * bytes;
            // There is one flag per cell, and a row has one cell fewer than it has grid points:
            // with 5 columns, cell (2, 3) is flag 2 * 4 + 3 = 11.
            if (tile.blank[static_cast<size_t>(gy * (tile.columns - 1) + gx)]) {
                blank(first, rows, count);
                return;
            }
            const Corners corners{
                point(gy, gx, 0),         point(gy, gx, 1),         point(gy, gx + 1, 0),
                point(gy, gx + 1, 1),     point(gy + 1, gx, 0),     point(gy + 1, gx, 1),
                point(gy + 1, gx + 1, 0), point(gy + 1, gx + 1, 1), logCell};
            sample(corners, first, rows, count);
        };
        const int32_t cellRows = (height + cell - 1) / cell;
        const int32_t cellColumns = (width + cell - 1) / cell;
        // Cells in the order that walks the source along its rows, where
        // memory is read ahead: a view turned a quarter round walks down
        // the source as it goes across the output.
        const int32_t mid =
            (tile.rows / 2) * tile.columns + std::min(tile.columns / 2, tile.columns - 2);
        // The middle of the tile stands for all of it: how far the source position moves over one
        // grid step across the output. Capping the column at columns - 2 keeps mid + 1 in the same
        // row, even with just 2 columns.
        const float stepX = tile.points[static_cast<size_t>(mid + 1) * 2] -
                            tile.points[static_cast<size_t>(mid) * 2];
        const float stepY = tile.points[static_cast<size_t>(mid + 1) * 2 + 1] -
                            tile.points[static_cast<size_t>(mid) * 2 + 1];
        // The direction depends on the tile alone, never on the band, so all threads agree on it
        // and their shares neither overlap nor leave gaps. Here the bands share out columns of
        // cells instead of rows. band.parts must be at least 1, or the loops would not advance.
        if (std::fabs(stepY) > std::fabs(stepX)) {
            for (int32_t gx = band.part; gx < cellColumns; gx += band.parts) {
                for (int32_t gy = 0; gy < cellRows; ++gy) {
                    visit(gx, gy);
                }
            }
        } else {
            for (int32_t gy = band.part; gy < cellRows; gy += band.parts) {
                for (int32_t gx = 0; gx < cellColumns; ++gx) {
                    visit(gx, gy);
                }
            }
        }
    }
}

// One or two planes of the same geometry along the map.
void dewarp8(const DewarpMap &map, const Plane8 *planes, int count, const PlaneTarget *targets,
             int shift, Band band, SamplerPath path) {
    const CellLoops &loops = loopsFor(path);
    const PlaneTarget &target = targets[0];
    const ptrdiff_t pitch = target.stride;
    const int32_t width = planes[0].maxX + 1;
    const int32_t height = planes[0].maxY + 1;
    walkCells(
        map, target, shift, 1, band,
        [&](uint8_t *first, int32_t rows, int32_t columns) {
            // The walk knows only the first target; the same byte offset serves the second plane
            // because both have the same stride.
            const ptrdiff_t at = first - target.data;
            for (int p = 0; p < count; ++p) {
                for (int32_t r = 0; r < rows; ++r) {
                    std::memset(targets[p].data + at + r * pitch, planes[p].black,
                                static_cast<size_t>(columns));
                }
            }
        },
        [&](const Corners &corners, uint8_t *first, int32_t rows, int32_t columns) {
            const ptrdiff_t at = first - target.data;
            uint8_t *const outs[2] = {first, count > 1 ? targets[1].data + at : nullptr};
            loops.cell8(planes, count, corners, corners.inside(width, height), rows, columns, outs,
                        pitch);
        });
}

}  // namespace

void dewarpPlane8(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target,
                  int shift, uint8_t black, Band band, SamplerPath path) {
    // A bilinear sample needs two pixels each way, so a smaller source leaves the target
    // untouched.
    if (source.width < 2 || source.height < 2) {
        return;
    }
    const Plane8 plane{source.data, source.stride, source.width - 1, source.height - 1, black};
    dewarp8(map, &plane, 1, &target, shift, band, path);
}

void dewarpChroma8(const DewarpMap &map, const PlaneView &u, const PlaneView &v,
                   const PlaneTarget &uOut, const PlaneTarget &vOut, uint8_t black, Band band,
                   SamplerPath path) {
    // Sharing one set of offsets needs equal sizes and strides on both sides; otherwise each plane
    // takes its own walk with the same result.
    const bool alike = u.width == v.width && u.height == v.height && u.stride == v.stride &&
                       uOut.width == vOut.width && uOut.height == vOut.height &&
                       uOut.stride == vOut.stride;
    if (!alike) {
        dewarpPlane8(map, u, uOut, 1, black, band, path);
        dewarpPlane8(map, v, vOut, 1, black, band, path);
        return;
    }
    if (u.width < 2 || u.height < 2) {
        return;
    }
    const Plane8 planes[2] = {{u.data, u.stride, u.width - 1, u.height - 1, black},
                              {v.data, v.stride, v.width - 1, v.height - 1, black}};
    const PlaneTarget targets[2] = {uOut, vOut};
    dewarp8(map, planes, 2, targets, 1, band, path);
}

void dewarpPlane32(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target,
                   Band band, SamplerPath path) {
    if (source.width < 2 || source.height < 2) {
        return;
    }
    const Plane32 plane{source.data, source.stride, source.width - 1, source.height - 1};
    const CellLoops &loops = loopsFor(path);
    const ptrdiff_t pitch = target.stride;
    walkCells(
        map, target, 0, 4, band,
        [&](uint8_t *first, int32_t rows, int32_t count) {
            for (int32_t r = 0; r < rows; ++r) {
                // Clears all four bytes of each pixel, X included, as the AVX2 loop does for
                // pixels outside the source.
                std::memset(first + r * pitch, 0, static_cast<size_t>(count) * 4);
            }
        },
        [&](const Corners &corners, uint8_t *first, int32_t rows, int32_t count) {
            loops.cell32(plane, corners, corners.inside(source.width, source.height), rows, count,
                         first, pitch);
        });
}

}  // namespace viz
