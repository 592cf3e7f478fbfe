#include "engine/present/PictureConverter.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace viz {

PictureConverter::~PictureConverter() {
    sws_freeContext(i420_);
    sws_freeContext(surface_);
    av_frame_free(&i420Frame_);
}

const uint8_t *PictureConverter::toI420(const AVFrame *picture, size_t &size) {
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const AVFrame *source = picture;
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) {
        // Other decoder outputs (4:2:2, 10 bits) go through the scaler.
        if (i420Frame_ == nullptr && (i420Frame_ = av_frame_alloc()) == nullptr) {
            return nullptr;
        }
        if (i420Frame_->width != picture->width || i420Frame_->height != picture->height) {
            av_frame_unref(i420Frame_);
            i420Frame_->format = AV_PIX_FMT_YUV420P;
            i420Frame_->width = picture->width;
            i420Frame_->height = picture->height;
            if (av_frame_get_buffer(i420Frame_, 0) < 0) {
                av_frame_unref(i420Frame_);
                return nullptr;
            }
        }
        i420_ = sws_getCachedContext(i420_, picture->width, picture->height, format,
                                     picture->width, picture->height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (i420_ == nullptr) {
            return nullptr;
        }
        sws_scale(i420_, picture->data, picture->linesize, 0, picture->height,
                  i420Frame_->data, i420Frame_->linesize);
        source = i420Frame_;
    }
    const int bytes =
        av_image_get_buffer_size(AV_PIX_FMT_YUV420P, picture->width, picture->height, 1);
    if (bytes <= 0) {
        return nullptr;
    }
    i420Buffer_.resize(static_cast<size_t>(bytes));
    if (av_image_copy_to_buffer(i420Buffer_.data(), bytes, source->data, source->linesize,
                                AV_PIX_FMT_YUV420P, picture->width, picture->height, 1) < 0) {
        return nullptr;
    }
    size = static_cast<size_t>(bytes);
    return i420Buffer_.data();
}

bool PictureConverter::toSurface(const AVFrame *picture, const PixelRect &part,
                                 const Surface &surface) {
    if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) {
        return false;
    }
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) {
        return false;
    }
    const int32_t width = part.right - part.left;
    const int32_t height = part.bottom - part.top;
    surface_ = sws_getCachedContext(surface_, width, height, format, surface.width,
                                    surface.height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
    if (surface_ == nullptr) {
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
    uint8_t *const dst[4] = {surface.pixels, nullptr, nullptr, nullptr};
    const int dstStride[4] = {surface.stride, 0, 0, 0};
    return sws_scale(surface_, planes, picture->linesize, 0, height, dst, dstStride) > 0;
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
