/*
 * Translates a frame's pixel format, colours and plane layout into the record given to the decode
 * callback. The two mapping functions fold libavutil's values into the record's smaller sets, and
 * describePicture takes the plane geometry from the format's descriptor. The planes still belong
 * to the frame.
 */
#include "engine/present/PictureRecord.h"

#include "engine/present/PictureConverter.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace viz {
namespace {

// YUVJ formats share a value with their plain forms because the record reports the range
// separately.
int32_t formatOf(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return RY_PICTURE_YUV420P;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return RY_PICTURE_YUV422P;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
        return RY_PICTURE_YUV444P;
    case AV_PIX_FMT_GRAY8:
        return RY_PICTURE_GRAY;
    case AV_PIX_FMT_YUV420P10LE:
        return RY_PICTURE_YUV420P10;
    case AV_PIX_FMT_YUV422P10LE:
        return RY_PICTURE_YUV422P10;
    case AV_PIX_FMT_YUV444P10LE:
        return RY_PICTURE_YUV444P10;
    default:
        return RY_PICTURE_OTHER;
    }
}

int32_t colorSpaceOf(int matrix) {
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return RY_COLOR_BT709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return RY_COLOR_BT2020;
    case AVCOL_SPC_SMPTE240M:
        return RY_COLOR_SMPTE240M;
    // Of the matrices coloursOf can give, BT.470BG, SMPTE 170M and FCC end here.
    default:
        return RY_COLOR_BT601;
    }
}

}  // namespace

RyPicture describePicture(const AVFrame *picture, size_t &bytes) {
    RyPicture record{};
    const auto format = static_cast<AVPixelFormat>(picture->format);
    record.format = formatOf(format);
    record.width = picture->width;
    record.height = picture->height;
    // The colours the window and snapshots read the picture with.
    const PictureColours colours = coloursOf(picture);
    record.colorSpace = colorSpaceOf(colours.matrix);
    record.colorRange = colours.fullRange ? RY_RANGE_FULL : RY_RANGE_LIMITED;
    bytes = 0;
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    // Without a descriptor the planes cannot be measured: the record keeps its size and colours,
    // with planeCount and bytes at 0.
    if (layout == nullptr) {
        return record;
    }
    const int planes = std::min(av_pix_fmt_count_planes(format), 4);
    for (int i = 0; i < planes; ++i) {
        const bool chroma = (i == 1 || i == 2) && !(layout->flags & AV_PIX_FMT_FLAG_RGB);
        RyPicturePlane &plane = record.planes[i];
        plane.data = picture->data[i];
        plane.stride = picture->linesize[i];
        // Chroma sizes round up so that odd pictures keep their last column: 355 wide in 4:2:0
        // gives 178. Planar RGB is exempt, since its planes 1 and 2 are full size.
        plane.width =
            chroma ? AV_CEIL_RSHIFT(picture->width, layout->log2_chroma_w) : picture->width;
        plane.rows =
            chroma ? AV_CEIL_RSHIFT(picture->height, layout->log2_chroma_h) : picture->height;
        // Strides can be negative for bottom-up frames, hence abs. Row padding counts too: 288
        // rows at stride 384 add 110592 bytes.
        bytes += static_cast<size_t>(std::abs(plane.stride)) * static_cast<size_t>(plane.rows);
    }
    record.planeCount = planes;
    return record;
}

}  // namespace viz
