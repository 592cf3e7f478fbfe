#include "engine/fisheye/x86/DewarpCellAvx2.h"

#include <immintrin.h>

namespace viz::dewarp {
namespace {

#define VIZ_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A row's first eight positions (16.16 fixed point) from its start and step,
// and the step to the next eight; they wrap harmlessly past the row's end.
struct RowLanes {
    __m256i x, y, stepX, stepY;
};
VIZ_AVX2 RowLanes rowLanes(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return RowLanes{
        _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dx))),
        _mm256_add_epi32(_mm256_set1_epi32(y), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dy))),
        _mm256_slli_epi32(_mm256_set1_epi32(dx), 3), _mm256_slli_epi32(_mm256_set1_epi32(dy), 3)};
}

// The lanes whose position (ix, iy) has all four neighbours in a source
// whose positions below (limitX, limitY) have them: all ones, else zero.
VIZ_AVX2 __m256i lanesInside(__m256i ix, __m256i iy, __m256i limitX, __m256i limitY) {
    const __m256i none = _mm256_set1_epi32(-1);
    return _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(ix, none), _mm256_cmpgt_epi32(limitX, ix)),
        _mm256_and_si256(_mm256_cmpgt_epi32(iy, none), _mm256_cmpgt_epi32(limitY, iy)));
}

// The blending weights of the lanes' positions: across, 7 bits of the
// fraction as the byte pairs (128 - fx, fx) twice, for maddubs; down, 8
// bits as the 16-bit pairs (256 - fy, fy), for madd.
struct LaneWeights {
    __m256i across, down;
};
VIZ_AVX2 LaneWeights laneWeights(__m256i vx, __m256i vy) {
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(vx, 9), _mm256_set1_epi32(127));
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vy, 8), _mm256_set1_epi32(255));
    return LaneWeights{
        _mm256_add_epi32(_mm256_mullo_epi32(fx, _mm256_set1_epi32(0x00ff00ff)),
                         _mm256_set1_epi32(0x00800080)),
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fy, 16), fy), _mm256_set1_epi32(256))};
}

// The eight pixels of one plane at the lanes' offsets: the neighbours are
// fetched by plain loads of two bytes per row, which many processors do
// faster than a gather; each lane gets its four bytes (top left, top right,
// bottom left, bottom right) and blends them with maddubs across (weights
// wx) and madd down (weights wy). Lanes not valid give black.
template <bool kChecked>
VIZ_AVX2 __m256i avx2Sample(const Plane8 &plane, const int32_t *offsets, __m256i wx, __m256i wy,
                            __m256i valid) {
    const uint8_t *upperRow = plane.source;
    const uint8_t *lowerRow = plane.source + plane.stride;
    const auto pair = [offsets](const uint8_t *base, int lane) {
        uint16_t v;
        std::memcpy(&v, base + offsets[lane], 2);
        return static_cast<int>(v);
    };
    // The same as one 16-bit lane (which the insert takes as a short).
    const auto word = [&pair](const uint8_t *base, int lane) {
        return static_cast<short>(pair(base, lane));
    };
    __m128i upper = _mm_cvtsi32_si128(pair(upperRow, 0));
    __m128i lower = _mm_cvtsi32_si128(pair(lowerRow, 0));
    upper = _mm_insert_epi16(upper, word(upperRow, 1), 1);
    lower = _mm_insert_epi16(lower, word(lowerRow, 1), 1);
    upper = _mm_insert_epi16(upper, word(upperRow, 2), 2);
    lower = _mm_insert_epi16(lower, word(lowerRow, 2), 2);
    upper = _mm_insert_epi16(upper, word(upperRow, 3), 3);
    lower = _mm_insert_epi16(lower, word(lowerRow, 3), 3);
    upper = _mm_insert_epi16(upper, word(upperRow, 4), 4);
    lower = _mm_insert_epi16(lower, word(lowerRow, 4), 4);
    upper = _mm_insert_epi16(upper, word(upperRow, 5), 5);
    lower = _mm_insert_epi16(lower, word(lowerRow, 5), 5);
    upper = _mm_insert_epi16(upper, word(upperRow, 6), 6);
    lower = _mm_insert_epi16(lower, word(lowerRow, 6), 6);
    upper = _mm_insert_epi16(upper, word(upperRow, 7), 7);
    lower = _mm_insert_epi16(lower, word(lowerRow, 7), 7);
    const __m256i quads =
        _mm256_set_m128i(_mm_unpackhi_epi16(upper, lower), _mm_unpacklo_epi16(upper, lower));
    // maddubs takes the bytes as signed (less 128): the sum comes out
    // 128 * 128 * 256 short, and 16384 rounds.
    const __m256i rows = _mm256_maddubs_epi16(
        wx, _mm256_xor_si256(quads, _mm256_set1_epi8(static_cast<char>(0x80))));
    const __m256i value = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(rows, wy), _mm256_set1_epi32(128 * 128 * 256 + 16384)),
        15);
    if constexpr (kChecked) {
        return _mm256_blendv_epi8(_mm256_set1_epi32(plane.black), value, valid);
    }
    return value;
}

// Packs two sets of eight pixels, storing the first at firstAt and the
// second (unless null) at secondAt.
VIZ_AVX2 void avx2Store(__m256i first, __m256i second, uint8_t *firstAt, uint8_t *secondAt) {
    const __m256i words = _mm256_packus_epi32(first, second);
    const __m128i both = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(words, words), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(firstAt), both);
    if (secondAt != nullptr) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(secondAt), _mm_unpackhi_epi64(both, both));
    }
}

// Eight pixels at a time, of one plane or of two that share their geometry
// (the chroma planes): positions, checks and weights are worked out once
// for both. Cells wholly inside the source skip the per-pixel checks
// (kChecked false).
template <int kPlanes, bool kChecked>
__attribute__((target("avx2"))) void avx2Cell(const Plane8 *planes, const Corners &c, int32_t rows,
                                              int32_t count, uint8_t *const *outs,
                                              ptrdiff_t pitch) {
    const Plane8 &plane = planes[0];
    const __m256i strideV = _mm256_set1_epi32(plane.stride);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i limitX = _mm256_set1_epi32(plane.maxX);
    const __m256i limitY = _mm256_set1_epi32(plane.maxY);
    const int32_t whole = count & ~7;
    // Two sets of eight pixels are packed and stored together: of the two
    // planes, or else of one plane, the first set waiting for the next.
    __m256i held = _mm256_setzero_si256();
    uint8_t *heldAt = nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t x, y, dx, dy;
        c.row(r, x, y, dx, dy);
        const ptrdiff_t rowAt = r * pitch;
        auto [vx, vy, stepX, stepY] = rowLanes(x, y, dx, dy);
        for (int32_t k = 0; k < whole; k += 8) {
            const __m256i ix = _mm256_srai_epi32(vx, 16);
            const __m256i iy = _mm256_srai_epi32(vy, 16);
            __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, strideV), ix);
            __m256i valid = none;
            if constexpr (kChecked) {
                valid = lanesInside(ix, iy, limitX, limitY);
                at = _mm256_and_si256(at, valid);  // outside lanes read the first pixel
            }
            alignas(32) int32_t offsets[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(offsets), at);
            const auto [wx, wy] = laneWeights(vx, vy);
            vx = _mm256_add_epi32(vx, stepX);
            vy = _mm256_add_epi32(vy, stepY);
            if constexpr (kPlanes == 2) {
                avx2Store(avx2Sample<kChecked>(planes[0], offsets, wx, wy, valid),
                          avx2Sample<kChecked>(planes[1], offsets, wx, wy, valid),
                          outs[0] + rowAt + k, outs[1] + rowAt + k);
            } else if (heldAt == nullptr) {
                held = avx2Sample<kChecked>(plane, offsets, wx, wy, valid);
                heldAt = outs[0] + rowAt + k;
            } else {
                avx2Store(held, avx2Sample<kChecked>(plane, offsets, wx, wy, valid), heldAt,
                          outs[0] + rowAt + k);
                heldAt = nullptr;
            }
        }
        if (whole < count) {
            for (int p = 0; p < kPlanes; ++p) {
                planes[p].row(x + whole * dx, y + whole * dy, dx, dy, outs[p] + rowAt + whole,
                              count - whole);
            }
        }
    }
    if (heldAt != nullptr) {
        avx2Store(held, held, heldAt, nullptr);
    }
}
// The top or bottom neighbours of pixels first to first + 3 (two per
// 128-bit half), with the left and right neighbour's channels side by side.
VIZ_AVX2 __m256i avx2Four(const uint8_t *base, const int32_t *offsets, int first) {
    const auto two = [base, offsets](int lane) {
        return _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(base + offsets[lane])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(base + offsets[lane + 1])));
    };
    const __m256i pairUp = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                            4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm256_shuffle_epi8(_mm256_set_m128i(two(first + 2), two(first)), pairUp);
}

// Pixels first to first + 3 of eight, as 16-bit channels: pixels first and
// first + 1 in the low half, the others in the high half.
VIZ_AVX2 __m256i avx2Blend32(const uint8_t *upper, const uint8_t *lower, const int32_t *offsets,
                             int first, __m256i wx, __m256i wy) {
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i offset = _mm256_set1_epi32(128 * 128 * 256 + 16384);
    const __m256i shift = _mm256_set1_epi32(first);
    const __m256i wxFour = _mm256_permutevar8x32_epi32(
        wx, _mm256_add_epi32(shift, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
    const __m256i top =
        _mm256_maddubs_epi16(wxFour, _mm256_xor_si256(avx2Four(upper, offsets, first), bias));
    const __m256i bottom =
        _mm256_maddubs_epi16(wxFour, _mm256_xor_si256(avx2Four(lower, offsets, first), bias));
    // Pixels first and first + 2, then first + 1 and first + 3.
    const __m256i even = _mm256_madd_epi16(
        _mm256_unpacklo_epi16(top, bottom),
        _mm256_permutevar8x32_epi32(
            wy, _mm256_add_epi32(shift, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2))));
    const __m256i odd = _mm256_madd_epi16(
        _mm256_unpackhi_epi16(top, bottom),
        _mm256_permutevar8x32_epi32(
            wy, _mm256_add_epi32(shift, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3))));
    return _mm256_packus_epi32(_mm256_srli_epi32(_mm256_add_epi32(even, offset), 15),
                               _mm256_srli_epi32(_mm256_add_epi32(odd, offset), 15));
}

// Eight 32-bit pixels at a time, each channel blended as avx2Sample does:
// the two neighbours of a row come with one 8-byte load, and their
// channels are paired up for maddubs.
template <bool kChecked>
__attribute__((target("avx2"))) void avx2Cell32(const Plane32 &plane, const Corners &c,
                                                int32_t rows, int32_t count, uint8_t *out,
                                                ptrdiff_t pitch) {
    const __m256i strideV = _mm256_set1_epi32(plane.stride);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i limitX = _mm256_set1_epi32(plane.maxX);
    const __m256i limitY = _mm256_set1_epi32(plane.maxY);
    // The pixels back in order after the two packs.
    const __m256i inOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const int32_t whole = count & ~7;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t x, y, dx, dy;
        c.row(r, x, y, dx, dy);
        uint8_t *o = out + r * pitch;
        auto [vx, vy, stepX, stepY] = rowLanes(x, y, dx, dy);
        for (int32_t k = 0; k < whole; k += 8) {
            const __m256i ix = _mm256_srai_epi32(vx, 16);
            const __m256i iy = _mm256_srai_epi32(vy, 16);
            __m256i at =
                _mm256_add_epi32(_mm256_mullo_epi32(iy, strideV), _mm256_slli_epi32(ix, 2));
            __m256i valid = none;
            if constexpr (kChecked) {
                valid = lanesInside(ix, iy, limitX, limitY);
                at = _mm256_and_si256(at, valid);  // outside lanes read the first pixel
            }
            alignas(32) int32_t offsets[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(offsets), at);
            const uint8_t *upper = plane.source;
            const uint8_t *lower = plane.source + plane.stride;
            const auto [wx, wy] = laneWeights(vx, vy);
            vx = _mm256_add_epi32(vx, stepX);
            vy = _mm256_add_epi32(vy, stepY);
            __m256i pixels = _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(avx2Blend32(upper, lower, offsets, 0, wx, wy),
                                    avx2Blend32(upper, lower, offsets, 4, wx, wy)),
                inOrder);
            if constexpr (kChecked) {
                pixels = _mm256_and_si256(pixels, valid);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + k * 4), pixels);
        }
        if (whole < count) {
            plane.row(x + whole * dx, y + whole * dy, dx, dy, o + whole * 4, count - whole);
        }
    }
}
#undef VIZ_AVX2

__attribute__((target("avx2"))) void cell8(const Plane8 *planes, int count, const Corners &c,
                                           bool inside, int32_t rows, int32_t columns,
                                           uint8_t *const *outs, ptrdiff_t pitch) {
    if (count > 1) {
        if (inside) {
            avx2Cell<2, false>(planes, c, rows, columns, outs, pitch);
        } else {
            avx2Cell<2, true>(planes, c, rows, columns, outs, pitch);
        }
    } else if (inside) {
        avx2Cell<1, false>(planes, c, rows, columns, outs, pitch);
    } else {
        avx2Cell<1, true>(planes, c, rows, columns, outs, pitch);
    }
}

__attribute__((target("avx2"))) void cell32(const Plane32 &plane, const Corners &c, bool inside,
                                            int32_t rows, int32_t count, uint8_t *out,
                                            ptrdiff_t pitch) {
    if (inside) {
        avx2Cell32<false>(plane, c, rows, count, out, pitch);
    } else {
        avx2Cell32<true>(plane, c, rows, count, out, pitch);
    }
}

constexpr CellLoops kAvx2Loops{cell8, cell32};

}  // namespace

const CellLoops *avx2CellLoops() { return __builtin_cpu_supports("avx2") ? &kAvx2Loops : nullptr; }

}  // namespace viz::dewarp
