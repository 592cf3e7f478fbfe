/*
 * Fills an output plane by bilinear sampling of a source plane at positions interpolated from the
 * map's coarse grid. One template serves 8-bit planes and 32-bit pixels: it goes through the tiles
 * cell by cell, fills blank cells with black, and for the others derives a start and a step per
 * row in 16.16 fixed point. Rows of 8-bit samples go to Row8, which has a scalar and an AVX2 form;
 * 32-bit rows are sampled in the template itself. The map and the source are only read, and each
 * band takes its own rows or columns of cells, so bands can run on several threads at once.
 */
#include "engine/fisheye/Dewarper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace viz {
namespace {

struct Sample8 {
    static constexpr int kBytes = 1;
    using Pixel = uint8_t;
    static Pixel at(const uint8_t *p, int32_t stride, int32_t fx, int32_t fy) {
        // Each blend adds 8 fraction bits, so the sum has 16 and 32768 rounds it to nearest. With
        // 100, 200 above, 100, 100 below, fx 128 and fy 64, top is 38400, bottom is 25600, and the
        // exact 137.5 comes out as 138.
        const int32_t top = (p[0] << 8) + (p[1] - p[0]) * fx;
        const int32_t bottom = (p[stride] << 8) + (p[stride + 1] - p[stride]) * fx;
        return static_cast<uint8_t>(((top << 8) + (bottom - top) * fy + 32768) >> 16);
    }
};

// Two channels at a time in the 16-bit halves of a word.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    // The weights add up to 256, so a channel's sum is at most 255 * 256 = 65280 and cannot carry
    // into its neighbour. The fraction is cut off: 100 and 200 at f = 128 give 38400 >> 8 = 150.
    const uint32_t rb = (((a & 0xff00ffu) * g + (b & 0xff00ffu) * f) >> 8) & 0xff00ffu;
    // This pair was moved down by 8 before the multiplication, so its results already stand in the
    // upper bytes and need only the mask.
    const uint32_t ag = (((a >> 8) & 0xff00ffu) * g + ((b >> 8) & 0xff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

struct Sample32 {
    static constexpr int kBytes = 4;
    using Pixel = uint32_t;
    static Pixel at(const uint8_t *p, int32_t stride, int32_t fx, int32_t fy) {
        uint32_t q[4];
        // One copy takes the pixel and its right neighbour, whatever the alignment; the position
        // must therefore lie left of the last column and above the last row.
        std::memcpy(&q[0], p, 8);
        std::memcpy(&q[2], p + stride, 8);
        return mix(mix(q[0], q[1], static_cast<uint32_t>(fx)),
                   mix(q[2], q[3], static_cast<uint32_t>(fx)), static_cast<uint32_t>(fy));
    }
};

// One row of up to a cell's pixels, 8-bit samples: `count` pixels from
// position (x, y) in steps of (dx, dy), 16.16 fixed point.
struct Row8 {
    const uint8_t *source;
    int32_t stride, maxX, maxY;  // positions below max have all four neighbours
    uint8_t black;

    void scalar(int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t *out, int32_t count) const {
        for (int32_t k = 0; k < count; ++k, x += dx, y += dy) {
            // The shift rounds toward minus infinity, so a position just left of the picture gives
            // -1 and not 0.
            const int32_t ix = x >> 16;
            const int32_t iy = y >> 16;
            // As unsigned, a negative index becomes a huge one, so a single comparison per axis
            // rejects both sides.
            if (static_cast<uint32_t>(ix) >= static_cast<uint32_t>(maxX) ||
                static_cast<uint32_t>(iy) >= static_cast<uint32_t>(maxY)) {
                out[k] = black;
                continue;
            }
            const uint8_t *p = source + static_cast<ptrdiff_t>(iy) * stride + ix;
            // Bits 8 to 15 are the upper half of the fraction: x = 0x28000 is column 2 with weight
            // 128, halfway to column 3.
            out[k] = Sample8::at(p, stride, (x >> 8) & 255, (y >> 8) & 255);
        }
    }

#if defined(__x86_64__)
    // Eight pixels at a time: each gathers the four bytes from its position
    // on two rows and blends them in 16-bit pairs. Lanes whose four bytes
    // would run past the row's end (the last three columns) go the scalar
    // way, so both ways give the same pixels and read nothing outside.
    __attribute__((target("avx2"))) void avx2(int32_t x, int32_t y, int32_t dx, int32_t dy,
                                              uint8_t *out, int32_t count) const {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i stepX = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dx));
        const __m256i stepY = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dy));
        const __m256i none = _mm256_set1_epi32(-1);
        // A gather at ix reads ix to ix + 3, which must not pass column maxX. For a width of 1920,
        // maxX is 1919 and the limit 1917, so the last column taken is 1916, reading up to 1919.
        const __m256i wideX = _mm256_set1_epi32(maxX - 2);
        const __m256i limitX = _mm256_set1_epi32(maxX);
        const __m256i limitY = _mm256_set1_epi32(maxY);
        const __m256i strideV = _mm256_set1_epi32(stride);
        const __m256i low = _mm256_set1_epi32(0xff);
        const __m256i second = _mm256_set1_epi32(0xff00);
        const __m256i full = _mm256_set1_epi32(256);
        const __m256i round = _mm256_set1_epi32(32768);
        const __m256i blackV = _mm256_set1_epi32(black);
        int32_t k = 0;
        for (; k + 8 <= count; k += 8) {
            const int32_t x0 = x + k * dx;
            const int32_t y0 = y + k * dy;
            const __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(x0), stepX);
            const __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(y0), stepY);
            const __m256i ix = _mm256_srai_epi32(vx, 16);
            const __m256i iy = _mm256_srai_epi32(vy, 16);
            const __m256i inY =
                _mm256_and_si256(_mm256_cmpgt_epi32(iy, none), _mm256_cmpgt_epi32(limitY, iy));
            const __m256i positive = _mm256_cmpgt_epi32(ix, none);
            const __m256i valid =
                _mm256_and_si256(inY, _mm256_and_si256(positive, _mm256_cmpgt_epi32(wideX, ix)));
            // Edge lanes have valid neighbours but lie too near the row's end for a four-byte
            // read. A single one sends the whole group of eight to scalar.
            const __m256i edge = _mm256_andnot_si256(
                valid,
                _mm256_and_si256(inY, _mm256_and_si256(positive, _mm256_cmpgt_epi32(limitX, ix))));
            if (!_mm256_testz_si256(edge, edge)) {
                scalar(x0, y0, dx, dy, out + k, 8);
                continue;
            }
            // Lanes outside the picture get offset 0, so their gather reads the start of the plane
            // and not a stray address; the blend with blackV below replaces what they fetched.
            const __m256i at =
                _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(iy, strideV), ix), valid);
            const __m256i top =
                _mm256_i32gather_epi32(reinterpret_cast<const int *>(source), at, 1);
            const __m256i bottom =
                _mm256_i32gather_epi32(reinterpret_cast<const int *>(source + stride), at, 1);
            const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(vx, 8), low);
            const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vy, 8), low);
            // Each lane holds 256 - fx in its low half and fx in its high half, in the order of
            // the sample pairs below.
            const __m256i weights =
                _mm256_or_si256(_mm256_sub_epi32(full, fx), _mm256_slli_epi32(fx, 16));
            // Of the four gathered bytes only the first two count; the second moves from bits 8-15
            // to bits 16-23, into the high half.
            const __m256i topPair = _mm256_or_si256(
                _mm256_and_si256(top, low), _mm256_slli_epi32(_mm256_and_si256(top, second), 8));
            const __m256i bottomPair =
                _mm256_or_si256(_mm256_and_si256(bottom, low),
                                _mm256_slli_epi32(_mm256_and_si256(bottom, second), 8));
            // Multiplying and adding the halves gives p0 * (256 - fx) + p1 * fx, which equals the
            // scalar (p0 << 8) + (p1 - p0) * fx.
            const __m256i t = _mm256_madd_epi16(topPair, weights);
            const __m256i b = _mm256_madd_epi16(bottomPair, weights);
            __m256i value = _mm256_add_epi32(_mm256_slli_epi32(t, 8),
                                             _mm256_mullo_epi32(_mm256_sub_epi32(b, t), fy));
            value = _mm256_srai_epi32(_mm256_add_epi32(value, round), 16);
            value = _mm256_blendv_epi8(blackV, value, valid);
            // The packs work within each 128-bit half, so pixels 0 to 3 end up at the bottom of
            // the lower half and 4 to 7 at the bottom of the upper one; hence two copies of four
            // bytes.
            const __m256i words = _mm256_packus_epi32(value, value);
            const __m256i bytes = _mm256_packus_epi16(words, words);
            const int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
            const int32_t next = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
            std::memcpy(out + k, &first, 4);
            std::memcpy(out + k + 4, &next, 4);
        }
        // The fewer than eight pixels left over; with a count of 0 nothing is written.
        scalar(x + k * dx, y + k * dy, dx, dy, out + k, count - k);
    }
#endif
};

bool haveAvx2() {
#if defined(__x86_64__)
    // The processor is asked once; initialisation of a local static is thread-safe, which matters
    // as bands may arrive here together.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

// Cell by cell (kCell x kCell output pixels), so that the source pixels one
// cell reads stay in the first-level cache while its rows are made.
template <class S>
void dewarp(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target, int shift,
            typename S::Pixel black, Band band) {
    using Pixel = typename S::Pixel;
    // A blend needs two samples in each direction, which a smaller source cannot give.
    if (source.width < 2 || source.height < 2) {
        return;
    }
    // A chroma cell is 8 x 8 samples where the luma cell is 16 x 16, so the same grid and blank
    // indices serve all planes.
    const int32_t cell = DewarpMap::kCell >> shift;
    const int logCell = DewarpMap::kLogCell - shift;
    // Positions from which all four neighbours lie in the source.
    const auto maxX = static_cast<uint32_t>(source.width - 1);
    const auto maxY = static_cast<uint32_t>(source.height - 1);
    const Row8 row{source.data, source.stride, source.width - 1, source.height - 1,
                   static_cast<uint8_t>(black)};
    // The AVX2 form reads four bytes at offset 0 even for lanes outside the picture, so the row
    // must be at least that wide.
    const bool fast = haveAvx2() && source.width >= 8;
    for (const DewarpTile &tile : map.tiles()) {
        const int32_t left = tile.left >> shift;
        const int32_t top = tile.top >> shift;
        // The right edge is rounded up as the plane sizes are, then the left is taken off. A tile
        // at 958 of width 961 gives chroma 479 to 960, so 481 samples.
        const int32_t width =
            std::min((tile.left + tile.width + shift) >> shift, target.width) - left;
        const int32_t height =
            std::min((tile.top + tile.height + shift) >> shift, target.height) - top;
        // Grid positions in this plane's pixels: chroma positions are half
        // the luma ones, a quarter pixel to the left and up.
        const auto point = [&](int32_t i, int32_t j, int axis) -> int64_t {
            const int32_t value = tile.fixed[static_cast<size_t>(i * tile.columns + j) * 2 +
                                             static_cast<size_t>(axis)];
            // Pixel centres are whole numbers, so luma x lies at (x + 0.5) / 2 - 0.5 = x / 2 -
            // 0.25 in chroma, and 0.25 is 16384 in 16.16. Luma 101 becomes 50.25.
            return shift ? (value >> 1) - 16384 : value;
        };
        const auto sampleCell = [&](int32_t gx, int32_t gy) {
            // The last cells are cut at the tile's edge: 481 samples in cells of 8 leave a single
            // one for column 60.
            const int32_t rows = std::min(cell, height - gy * cell);
            const int32_t count = std::min(cell, width - gx * cell);
            Pixel *first =
                reinterpret_cast<Pixel *>(target.data +
                                          static_cast<ptrdiff_t>(top + gy * cell) * target.stride) +
                left + gx * cell;
            if (tile.blank[static_cast<size_t>(gy * (tile.columns - 1) + gx)]) {
                for (int32_t r = 0; r < rows; ++r) {
                    // The stride counts bytes, so rows are stepped through a byte pointer also for
                    // 32-bit pixels.
                    Pixel *o = reinterpret_cast<Pixel *>(reinterpret_cast<uint8_t *>(first) +
                                                         static_cast<ptrdiff_t>(r) * target.stride);
                    std::fill(o, o + count, black);
                }
                return;
            }
            // 64 bits, because positions are clamped to 30000 either way and two corners can
            // differ by 60000 * 65536, more than 32 bits hold.
            const int64_t x00 = point(gy, gx, 0), y00 = point(gy, gx, 1);
            const int64_t x01 = point(gy, gx + 1, 0), y01 = point(gy, gx + 1, 1);
            const int64_t x10 = point(gy + 1, gx, 0), y10 = point(gy + 1, gx, 1);
            const int64_t x11 = point(gy + 1, gx + 1, 0), y11 = point(gy + 1, gx + 1, 1);
            for (int32_t r = 0; r < rows; ++r) {
                // Down the cell's left and right edges, then across.
                const auto lx = static_cast<int32_t>(x00 + (((x10 - x00) * r) >> logCell));
                // r stays below the cell size and the next cell starts from this one's lower
                // corners, so rows run on without a seam. From 100 to 116 over 16 rows, row 4 is
                // at 104.
                const auto ly = static_cast<int32_t>(y00 + (((y10 - y00) * r) >> logCell));
                const auto rx = static_cast<int32_t>(x01 + (((x11 - x01) * r) >> logCell));
                const auto ry = static_cast<int32_t>(y01 + (((y11 - y01) * r) >> logCell));
                int32_t x = lx;
                int32_t y = ly;
                // The right-hand grid points are a full cell away even when the tile's edge cuts
                // the cell, so the division is by the cell size and not by count.
                const int32_t dx = (rx - lx) >> logCell;
                const int32_t dy = (ry - ly) >> logCell;
                Pixel *o = reinterpret_cast<Pixel *>(reinterpret_cast<uint8_t *>(first) +
                                                     static_cast<ptrdiff_t>(r) * target.stride);
                if constexpr (S::kBytes == 1) {
                    if (fast) {
                        row.avx2(x, y, dx, dy, o, count);
                    } else {
                        row.scalar(x, y, dx, dy, o, count);
                    }
                    continue;
                }
                for (int32_t k = 0; k < count; ++k, x += dx, y += dy) {
                    const int32_t ix = x >> 16;
                    const int32_t iy = y >> 16;
                    // The same bounds test as in Row8, so 8-bit and 32-bit pictures turn black at
                    // the same positions.
                    if (static_cast<uint32_t>(ix) >= maxX || static_cast<uint32_t>(iy) >= maxY) {
                        o[k] = black;
                        continue;
                    }
                    const uint8_t *p = source.data + static_cast<ptrdiff_t>(iy) * source.stride +
                                       static_cast<ptrdiff_t>(ix) * S::kBytes;
                    o[k] = S::at(p, source.stride, (x >> 8) & 255, (y >> 8) & 255);
                }
            }
        };
        // Rounded up, so that a cut cell at the edge is counted too.
        const int32_t cellRows = (height + cell - 1) / cell;
        const int32_t cellColumns = (width + cell - 1) / cell;
        // Cells in the order that walks the source along its rows, where
        // memory is read ahead: a view turned a quarter round walks down
        // the source as it goes across the output.
        const int32_t mid =
            (tile.rows / 2) * tile.columns + std::min(tile.columns / 2, tile.columns - 2);
        // The source step between two neighbouring grid points near the tile's middle stands for
        // the whole tile. The column is held to columns - 2 so that mid + 1 stays in the same row,
        // even in a tile with just two columns.
        const float stepX = tile.points[static_cast<size_t>(mid + 1) * 2] -
                            tile.points[static_cast<size_t>(mid) * 2];
        const float stepY = tile.points[static_cast<size_t>(mid + 1) * 2 + 1] -
                            tile.points[static_cast<size_t>(mid) * 2 + 1];
        if (std::fabs(stepY) > std::fabs(stepX)) {
            // Bands interleave: of four, band 1 takes columns 1, 5, 9 and so on, which spreads the
            // cheap blank cells among the threads. The choice between columns and rows rests on
            // the map alone, so all bands of a picture split a tile the same way.
            for (int32_t gx = band.part; gx < cellColumns; gx += band.parts) {
                for (int32_t gy = 0; gy < cellRows; ++gy) {
                    sampleCell(gx, gy);
                }
            }
        } else {
            for (int32_t gy = band.part; gy < cellRows; gy += band.parts) {
                for (int32_t gx = 0; gx < cellColumns; ++gx) {
                    sampleCell(gx, gy);
                }
            }
        }
    }
}

}  // namespace

// shift is 0 for luma and 1 for a chroma plane halved both ways; black has to suit the plane, as
// zero chroma would be a strong colour.
void dewarpPlane8(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target,
                  int shift, uint8_t black, Band band) {
    dewarp<Sample8>(map, source, target, shift, black, band);
}

void dewarpPlane32(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target,
                   Band band) {
    // BGRX has no halved planes, so the shift is 0, and a zero word is black.
    dewarp<Sample32>(map, source, target, 0, 0u, band);
}

}  // namespace viz
