#include "engine/present/PictureConverter.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace viz {

int scalerFlags() { return SWS_BILINEAR; }

PictureColours coloursOf(const AVFrame *picture) {
    PictureColours colours;
    switch (picture->colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        colours.matrix = picture->colorspace;
        break;
    default:  // unspecified, reserved, or none libswscale has coefficients for
        // An unsignalled 1280x720 picture gets BT.709 and a 704x576 one BT.470BG, so the matrix
        // stays within the values listed above.
        colours.matrix = picture->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        break;
    }
    const auto format = static_cast<AVPixelFormat>(picture->format);
    // Either sign is enough: a YUVJ format counts as full range even when color_range is unset.
    colours.fullRange = picture->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                        format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
                        format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
    return colours;
}

void keepColours(const AVFrame *source, AVFrame *copy) {
    const PictureColours colours = coloursOf(source);
    copy->colorspace = static_cast<AVColorSpace>(colours.matrix);
    copy->color_range = colours.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

namespace {

// The plain format of a full-range (YUVJ) one: the range is given to the
// scaler apart, and libswscale warns about the YUVJ formats.
AVPixelFormat withoutRange(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

// Scaler buffers: rows 64-byte aligned, with 64 bytes to spare behind the
// last one, for vector loads and stores past a row's end.
constexpr size_t kRowAlign = 64;
size_t alignedRow(int32_t bytes) {
    return (static_cast<size_t>(bytes) + kRowAlign - 1) & ~(kRowAlign - 1);
}

// Adds a row of samples to the column sums (or starts them with it).
void addRow(uint16_t *sums, const uint8_t *line, size_t count, bool first) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        __m128i low = _mm_unpacklo_epi8(bytes, zero);
        __m128i high = _mm_unpackhi_epi8(bytes, zero);
        auto *at = reinterpret_cast<__m128i *>(sums + x);
        if (!first) {
            low = _mm_add_epi16(low, _mm_loadu_si128(at));
            high = _mm_add_epi16(high, _mm_loadu_si128(at + 1));
        }
        _mm_storeu_si128(at, low);
        _mm_storeu_si128(at + 1, high);
    }
#endif
    for (; x < count; ++x) {
        sums[x] = static_cast<uint16_t>((first ? 0 : sums[x]) + line[x]);
    }
}

// A row of box means from the column sums: (sum + area / 2) * reciprocal
// >> 16, reciprocal 65536 / area (exact for the usual powers of two). The
// column sums of at most 16 rows stay below 2^12, so pairs and fours of them
// add up as signed 16-bit words.
void meanRow(const uint16_t *sums, uint8_t *row, int32_t width, int kx, uint16_t half,
             uint16_t reciprocal) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i halves = _mm_set1_epi16(static_cast<short>(half));
    const __m128i factor = _mm_set1_epi16(static_cast<short>(reciprocal));
    const auto load = [](const uint16_t *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };
    const auto pairs = [&](const uint16_t *at) {  // 16 sums to 8 sums of pairs
        return _mm_packs_epi32(_mm_madd_epi16(load(at), ones), _mm_madd_epi16(load(at + 8), ones));
    };
    const auto store = [&](int32_t at, __m128i boxes) {
        const __m128i means = _mm_mulhi_epu16(_mm_add_epi16(boxes, halves), factor);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + at), _mm_packus_epi16(means, means));
    };
    if (kx == 2) {
        for (; x + 8 <= width; x += 8) {
            store(x, pairs(sums + 2 * x));
        }
    } else if (kx == 4) {
        for (; x + 8 <= width; x += 8) {
            const __m128i first = _mm_madd_epi16(pairs(sums + 4 * x), ones);
            const __m128i second = _mm_madd_epi16(pairs(sums + 4 * x + 16), ones);
            store(x, _mm_packs_epi32(first, second));
        }
    }
#endif
    for (; x < width; ++x) {
        uint32_t sum = 0;
        for (int i = 0; i < kx; ++i) {
            sum += sums[static_cast<ptrdiff_t>(x) * kx + i];
        }
        row[x] = static_cast<uint8_t>(((sum + half) * reciprocal) >> 16);
    }
}

// Each target sample is the rounded mean of a kx x ky box of source samples.
void boxPlane(const uint8_t *source, int sourceStride, uint8_t *target, ptrdiff_t targetStride,
              int32_t width, int32_t height, int kx, int ky, std::vector<uint16_t> &sums) {
    const size_t span = static_cast<size_t>(width) * static_cast<size_t>(kx);
    sums.resize(span);
    const auto area = static_cast<uint32_t>(kx * ky);
    const auto reciprocal = static_cast<uint16_t>((65536u + area / 2) / area);
    const auto half = static_cast<uint16_t>(area / 2);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *rows = source + static_cast<ptrdiff_t>(y) * ky * sourceStride;
        for (int j = 0; j < ky; ++j) {
            addRow(sums.data(), rows + static_cast<ptrdiff_t>(j) * sourceStride, span, j == 0);
        }
        meanRow(sums.data(), target + y * targetStride, width, kx, half, reciprocal);
    }
}

// The whole-pixel factor by which `from` samples reduce to `to` (luma) and
// `chromaFrom` to `chromaTo`, 0 when there is none up to 16 (a box of at
// most 16 x 16 keeps its sums in 16 bits).
int boxFactor(int32_t from, int32_t to, int32_t chromaFrom, int32_t chromaTo) {
    if (to <= 0 || from % to != 0) {
        return 0;
    }
    const int32_t factor = from / to;
    return factor <= 16 && chromaTo * factor == chromaFrom ? factor : 0;
}

}  // namespace

PictureConverter::~PictureConverter() {
    sws_freeContext(rgb_);
    sws_freeContext(reducer_);
    av_free(reduced_.buffer);
}

bool PictureConverter::reduce(const AVFrame *picture, const uint8_t *const planes[4],
                              const PixelRect &part, int32_t width, int32_t height) {
    const AVPixelFormat format = withoutRange(static_cast<AVPixelFormat>(picture->format));
    const int32_t partWidth = part.right - part.left;
    const int32_t partHeight = part.bottom - part.top;
    if (format != AV_PIX_FMT_YUV420P || width > partWidth || height > partHeight ||
        (width == partWidth && height == partHeight)) {
        return false;
    }
    const int32_t chromaWidth = (width + 1) / 2;
    const int32_t chromaHeight = (height + 1) / 2;
    const size_t lumaStride = alignedRow(width);
    const size_t chromaStride = alignedRow(chromaWidth);
    const size_t lumaBytes = lumaStride * static_cast<size_t>(height);
    const size_t chromaBytes = chromaStride * static_cast<size_t>(chromaHeight);
    const size_t bytes = lumaBytes + 2 * chromaBytes + kRowAlign;
    if (reduced_.bytes != bytes) {
        av_free(reduced_.buffer);
        reduced_ = Reduced{};
        reduced_.buffer = static_cast<uint8_t *>(av_malloc(bytes));
        if (reduced_.buffer == nullptr) {
            return false;
        }
        reduced_.bytes = bytes;
    }
    uint8_t *const target[4] = {reduced_.buffer, reduced_.buffer + lumaBytes,
                                reduced_.buffer + lumaBytes + chromaBytes, nullptr};
    const int linesize[4] = {static_cast<int>(lumaStride), static_cast<int>(chromaStride),
                             static_cast<int>(chromaStride), 0};
    for (int i = 0; i < 4; ++i) {
        reduced_.planes[i] = target[i];
        reduced_.linesize[i] = linesize[i];
    }
    const int32_t partChromaWidth = (partWidth + 1) / 2;
    const int32_t partChromaHeight = (partHeight + 1) / 2;
    const int kx = boxFactor(partWidth, width, partChromaWidth, chromaWidth);
    const int ky = boxFactor(partHeight, height, partChromaHeight, chromaHeight);
    if (kx > 0 && ky > 0) {
        boxPlane(planes[0], picture->linesize[0], target[0], linesize[0], width, height, kx, ky,
                 sums_);
        for (int i = 1; i < 3; ++i) {
            boxPlane(planes[i], picture->linesize[i], target[i], linesize[i], chromaWidth,
                     chromaHeight, kx, ky, sums_);
        }
        return true;
    }
    const ReduceKey key{partWidth, partHeight, format, width, height};
    if (reducer_ == nullptr || !(key == reduceKey_)) {
        sws_freeContext(reducer_);
        reduceKey_ = ReduceKey{};
        // Area for 2x and more: bilinear there reads too few source pixels.
        const bool large = partWidth >= 2 * width && partHeight >= 2 * height;
        reducer_ = sws_getContext(partWidth, partHeight, format, width, height, AV_PIX_FMT_YUV420P,
                                  large ? SWS_AREA : scalerFlags(), nullptr, nullptr, nullptr);
        if (reducer_ == nullptr) {
            return false;
        }
        reduceKey_ = key;
    }
    return sws_scale(reducer_, planes, picture->linesize, 0, partHeight, target, linesize) > 0;
}

bool PictureConverter::toRgb(const AVFrame *picture, const PixelRect &part,
                             const RgbTarget &target) {
    if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) {
        return false;
    }
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) {
        return false;
    }
    // Source planes start at the part's top left corner; clipToPicture keeps
    // that corner on the chroma grid.
    const uint8_t *planes[4] = {};
    for (int i = 0; i < 4 && picture->data[i] != nullptr; ++i) {
        const bool chroma = (i == 1 || i == 2);
        const int x = chroma ? (part.left >> desc->log2_chroma_w) : part.left;
        const int y = chroma ? (part.top >> desc->log2_chroma_h) : part.top;
        const int step = desc->comp[0].step;  // bytes per sample of planar formats
        planes[i] = picture->data[i] + static_cast<ptrdiff_t>(y) * picture->linesize[i] +
                    static_cast<ptrdiff_t>(x) * step;
    }
    // Shown smaller: reduced in YUV first, so that the conversion to RGB
    // runs once per shown pixel, at the size shown (libswscale's unscaled,
    // vectorised path), not on the way through the scaler's filters.
    const uint8_t *const *source = planes;
    const int *sourceStrides = picture->linesize;
    RgbKey key{part.right - part.left, part.bottom - part.top, withoutRange(format), target.width,
               target.height,          target.format,          coloursOf(picture)};
    if (reduce(picture, planes, part, target.width, target.height)) {
        source = reduced_.planes;
        sourceStrides = reduced_.linesize;
        key.sourceWidth = target.width;
        key.sourceHeight = target.height;
        key.sourceFormat = AV_PIX_FMT_YUV420P;
    }
    if (rgb_ == nullptr || !(key == rgbKey_)) {
        sws_freeContext(rgb_);
        rgbKey_ = RgbKey{};
        rgb_ = sws_getContext(key.sourceWidth, key.sourceHeight,
                              static_cast<AVPixelFormat>(key.sourceFormat), key.width, key.height,
                              target.format, scalerFlags(), nullptr, nullptr, nullptr);
        if (rgb_ == nullptr) {
            return false;
        }
        // RGB out is always full range; only the source's matrix and range vary.
        const int *matrix = sws_getCoefficients(key.colours.matrix);
        if (sws_setColorspaceDetails(rgb_, matrix, key.colours.fullRange ? 1 : 0,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                     1 << 16) < 0) {
            sws_freeContext(rgb_);
            rgb_ = nullptr;
            return false;
        }
        rgbKey_ = key;
    }
    uint8_t *const dst[4] = {target.pixels, nullptr, nullptr, nullptr};
    const int dstStride[4] = {target.stride, 0, 0, 0};
    return sws_scale(rgb_, source, sourceStrides, 0, key.sourceHeight, dst, dstStride) > 0;
}

bool PictureConverter::toSurface(const AVFrame *picture, const PixelRect &part,
                                 const Surface &surface) {
    return toRgb(
        picture, part,
        RgbTarget{surface.pixels, surface.width, surface.height, surface.stride, AV_PIX_FMT_BGR0});
}

PixelRect clipToPicture(const PixelRect &rect, int32_t width, int32_t height) {
    const PixelRect whole{0, 0, width, height};
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
        return whole;
    }
    PixelRect part{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                   std::min(rect.bottom, height)};
    // Clearing the lowest bit moves an edge down by at most one pixel, and the edge is already at
    // least 0 here, so it stays in the picture: left 101 becomes 100.
    part.left &= ~1;
    part.top &= ~1;
    // This also catches inverted rectangles and ones outside the picture, whose clipped width or
    // height comes out zero or negative.
    if (part.right - part.left < 2 || part.bottom - part.top < 2) {
        return whole;
    }
    return part;
}

}  // namespace viz
