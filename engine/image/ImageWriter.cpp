/*
 * Encodes one decoded picture in memory and then puts the finished bytes on disk. writeImage
 * checks its arguments and has formatForPath choose the codec and pixel format, encode calls
 * convert for the pixels and runs the encoder, and storeAtomically writes the result. The disk is
 * touched only after encoding has succeeded, so a picture that cannot be converted leaves an
 * existing file as it was. FFmpeg objects sit in unique_ptr types, so the early returns free them.
 */
#include "engine/image/ImageWriter.h"

#include "engine/log/EngineLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "VEDAVizozuDefs.h"
#include "engine/present/PictureConverter.h"
#include "engine/system/NativeFile.h"

namespace viz {
namespace {

// fullRange also picks the route in convert: when set, the picture passes through RGB24 and
// swscale; when clear, PictureConverter writes `pixels` directly.
struct ImageFormat {
    AVCodecID codec;
    AVPixelFormat pixels;
    bool fullRange;  // JPEG: full-range BT.601 YUV, made from the RGB
};

// FFmpeg's free functions take the pointer's address and null it; here that touches only the
// deleter's own copy.
struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool formatForPath(std::string_view path, ImageFormat &format) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "/shots.v2/frame" the dot is at 6 and
    // the slash at 9, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view ext = path.substr(dot + 1);
    if (equalsIgnoringCase(ext, "jpg") || equalsIgnoringCase(ext, "jpeg")) {
        format = {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, true};
        return true;
    }
    if (equalsIgnoringCase(ext, "png")) {
        format = {AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, false};
        return true;
    }
    if (equalsIgnoringCase(ext, "bmp")) {
        format = {AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, false};
        return true;
    }
    return false;
}

int32_t statusOf(int averror) {
    return averror == AVERROR(ENOMEM) ? RY_E_NO_MEMORY : RY_E_BAD_ARGUMENT;
}

// Sets status on every path; a null return means it holds the error. Rows may be padded, so
// callers must step by linesize, not by width.
FramePtr allocFrame(AVPixelFormat format, int width, int height, int32_t &status) {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        status = RY_E_NO_MEMORY;
        return nullptr;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (int err = av_frame_get_buffer(frame.get(), 0); err < 0) {
        status = statusOf(err);
        return nullptr;
    }
    status = RY_OK;
    return frame;
}

// The picture converted to the encoder's pixel format. RGB comes from the
// presenter's converter, so a snapshot has the colours the window shows;
// JPEG's full-range BT.601 YUV is made from that RGB.
int32_t convert(const AVFrame *picture, const ImageFormat &format, FramePtr &out) {
    // Turns away formats swscale cannot read, hardware surfaces among them, before a buffer is
    // allocated.
    if (!sws_isSupportedInput(static_cast<AVPixelFormat>(picture->format)))
        return RY_E_BAD_ARGUMENT;
    const AVPixelFormat rgbFormat = format.fullRange ? AV_PIX_FMT_RGB24 : format.pixels;
    // One column more for an odd width: the RGB to 4:2:0 conversion reads
    // the pixel beside the last one for the last chroma sample.
    const int rgbWidth = picture->width + (format.fullRange ? picture->width % 2 : 0);
    int32_t status = RY_OK;
    FramePtr rgb = allocFrame(rgbFormat, rgbWidth, picture->height, status);
    if (!rgb)
        return status;
    PictureConverter converter;
    const PixelRect whole{0, 0, picture->width, picture->height};
    // The target has the picture's own width, so the spare column of an odd-width JPEG is still
    // unwritten after this.
    if (!converter.toRgb(
            picture, whole,
            RgbTarget{rgb->data[0], picture->width, picture->height, rgb->linesize[0], rgbFormat}))
        return RY_E_BAD_ARGUMENT;
    if (!format.fullRange) {
        out = std::move(rgb);
        return RY_OK;
    }
    // Repeats the last pixel into the spare column. At width 641 it copies bytes 1920 to 1922 of
    // each row to 1923; otherwise undefined bytes would tint the last chroma sample.
    if (rgbWidth != picture->width) {
        for (int y = 0; y < picture->height; ++y) {
            uint8_t *last = rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0] +
                            static_cast<ptrdiff_t>(picture->width - 1) * 3;
            std::memcpy(last + 3, last, 3);
        }
    }
    out = allocFrame(format.pixels, picture->width, picture->height, status);
    if (!out)
        return status;
    ScalePtr scale(sws_getContext(picture->width, picture->height, rgbFormat, picture->width,
                                  picture->height, format.pixels, scalerFlags(), nullptr, nullptr,
                                  nullptr));
    if (!scale)
        return RY_E_NO_MEMORY;
    // Both range flags are 1, so full-range RGB becomes full-range YUV; swscale's default would
    // squeeze luma into 16 to 235. Brightness 0 and 1 << 16 (1.0 in 16.16 fixed point) for
    // contrast and saturation leave the colours alone.
    if (sws_setColorspaceDetails(scale.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16) < 0)
        return RY_E_BAD_ARGUMENT;
    if (sws_scale(scale.get(), rgb->data, rgb->linesize, 0, picture->height, out->data,
                  out->linesize) <= 0)
        return RY_E_BAD_ARGUMENT;
    return RY_OK;
}

// Appends the coded picture to `image`, which is complete only when RY_OK is returned.
int32_t encode(const AVFrame *picture, const ImageFormat &format, std::string &image) {
    // Null when libavcodec was built without this encoder; asked first, so no conversion is
    // wasted.
    const AVCodec *codec = avcodec_find_encoder(format.codec);
    if (!codec)
        return RY_E_IMAGE_FORMAT;
    FramePtr converted;
    if (int32_t status = convert(picture, format, converted); status != RY_OK)
        return status;

    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return RY_E_NO_MEMORY;
    context->opaque = engineLogTag();  // its messages go to the engine's log
    context->width = picture->width;
    context->height = picture->height;
    context->pix_fmt = format.pixels;
    // An encoder needs a time base to open; a single picture has no timing, so the rate does not
    // matter.
    context->time_base = AVRational{1, 25};
    if (format.codec == AV_CODEC_ID_MJPEG) {
        // Fixed high quality: the default bit-rate control blurs a single picture.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // Quantiser 2 in libavcodec's lambda units. The frame carries the same value because
        // quality is also set per frame.
        context->global_quality = FF_QP2LAMBDA * 2;
        converted->quality = context->global_quality;
        // YUV420P does not say its range by itself, so context and frame are both marked to match
        // the samples convert made.
        context->color_range = AVCOL_RANGE_JPEG;
        converted->color_range = AVCOL_RANGE_JPEG;
    }
    int err = avcodec_open2(context.get(), codec, nullptr);
    if (err < 0)
        return statusOf(err);

    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return RY_E_NO_MEMORY;
    err = avcodec_send_frame(context.get(), converted.get());
    if (err < 0)
        return statusOf(err);
    // A null frame ends the stream. The loop below then finishes with AVERROR_EOF instead of
    // asking for more input, and any other error is a failure.
    err = avcodec_send_frame(context.get(), nullptr);
    if (err < 0)
        return statusOf(err);
    while ((err = avcodec_receive_packet(context.get(), packet.get())) >= 0) {
        image.append(reinterpret_cast<const char *>(packet->data),
                     static_cast<size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    if (err != AVERROR_EOF)
        return statusOf(err);
    // An encoder that ends without giving a byte counts as failed, so an empty file never replaces
    // a good one.
    return image.empty() ? RY_E_BAD_ARGUMENT : RY_OK;
}

// A write may take only part of the data: if 4096 of 10000 bytes are accepted, the next call
// starts at 4096 with 5904 left. An interrupted write is repeated from the same place.
bool writeAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int64_t n = native::writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes through a temporary file beside the path, renamed onto it once
// complete, so a reader never sees half an image.
int32_t storeAtomically(const std::string &path, const std::string &bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = native::createTemporary(temp);
    if (fd < 0)
        return errno == ENOMEM ? RY_E_NO_MEMORY : RY_E_IO;
    bool ok = writeAll(fd, bytes);
    // closeFile stands first so that the descriptor is closed even after a failed write. Its
    // result counts too, since some file systems report write errors only at close.
    ok = (native::closeFile(fd) == 0) && ok;
    ok = ok && native::replaceFile(temp, path);
    if (!ok) {
        // The rename did not happen or failed, so only the temporary file is cleaned up.
        native::removeFile(temp);
        return RY_E_IO;
    }
    return RY_OK;
}

}  // namespace

// The order of the checks decides the status when several things are wrong: an unknown extension,
// for example, is reported before a picture without a size.
int32_t writeImage(const AVFrame *picture, const char *path) {
    if (!picture)
        return RY_E_BAD_ARGUMENT;
    if (!path || !*path)
        return RY_E_IO;
    ImageFormat format{};
    if (!formatForPath(path, format))
        return RY_E_IMAGE_FORMAT;
    if (picture->width <= 0 || picture->height <= 0 || !picture->data[0] ||
        !av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format)))
        return RY_E_BAD_ARGUMENT;

    // No exception may leave for the C caller.
    try {
        std::string image;
        if (int32_t status = encode(picture, format, image); status != RY_OK)
            return status;
        return storeAtomically(path, image);
    } catch (const std::bad_alloc &) {
        return RY_E_NO_MEMORY;
    }
}

}  // namespace viz
