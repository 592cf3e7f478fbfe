#include "engine/present/PictureConverter.h"

#include <algorithm>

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
        colours.matrix = picture->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        break;
    }
    const auto format = static_cast<AVPixelFormat>(picture->format);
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

}  // namespace

PictureConverter::~PictureConverter() { sws_freeContext(rgb_); }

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
    const RgbKey key{part.right - part.left, part.bottom - part.top, format,
                     target.width,           target.height,          target.format,
                     coloursOf(picture)};
    if (rgb_ == nullptr || !(key == rgbKey_)) {
        sws_freeContext(rgb_);
        rgbKey_ = RgbKey{};
        rgb_ = sws_getContext(key.sourceWidth, key.sourceHeight, withoutRange(format), key.width,
                              key.height, target.format, scalerFlags(), nullptr, nullptr, nullptr);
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
    uint8_t *const dst[4] = {target.pixels, nullptr, nullptr, nullptr};
    const int dstStride[4] = {target.stride, 0, 0, 0};
    return sws_scale(rgb_, planes, picture->linesize, 0, key.sourceHeight, dst, dstStride) > 0;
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
    part.left &= ~1;
    part.top &= ~1;
    if (part.right - part.left < 2 || part.bottom - part.top < 2) {
        return whole;
    }
    return part;
}

}  // namespace viz
