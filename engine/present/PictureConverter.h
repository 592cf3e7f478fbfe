// PictureConverter.h - the conversion a presenter and the image writer make
// with libswscale: a part of a decoded picture, scaled, to packed RGB (an
// output's 32-bit surface, a snapshot's rows). A picture shown smaller than
// it is is first reduced in YUV, then converted once at the size shown. Every RGB conversion of the
// engine goes through toRgb, so the window, draw callbacks and snapshots
// show the same colours. Keeps its scaler context between pictures so that
// memory stays flat.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/output/VideoOutput.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace viz {

struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
};

// How a picture's YUV is read: its matrix (an AVColorSpace that
// sws_getCoefficients takes) and whether it uses the full 0..255 range.
struct PictureColours {
    int matrix = AVCOL_SPC_BT470BG;
    bool fullRange = false;
    bool operator==(const PictureColours &) const = default;
};

// The frame's own colour space and range where the stream signals them;
// else BT.709 for pictures of 720 lines and more and BT.601 below, as HD
// and SD cameras encode, in limited range unless the pixel format is a
// full-range (YUVJ) one.
PictureColours coloursOf(const AVFrame *picture);

// Marks `copy`, a picture made from `source` at another size (dewarped,
// scaled), with the colours coloursOf reads `source` with, so that it is
// read the same way: the default follows the camera's lines, not the copy's.
void keepColours(const AVFrame *source, AVFrame *copy);

// The libswscale flags of every conversion the engine makes: one scaling
// filter everywhere (bilinear: colours within two levels, and the fast
// unscaled path for pictures at their own size).
int scalerFlags();

// Packed RGB rows to convert into.
struct RgbTarget {
    uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    AVPixelFormat format = AV_PIX_FMT_BGR0;
};

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter &) = delete;
    PictureConverter &operator=(const PictureConverter &) = delete;

    // Converts `part` of the picture (already clipped to it) to full-range
    // RGB in the target's format, scaled to the target's size, reading the
    // YUV as coloursOf says. False on failure.
    bool toRgb(const AVFrame *picture, const PixelRect &part, const RgbTarget &target);

    // toRgb into an output's 32-bit surface.
    bool toSurface(const AVFrame *picture, const PixelRect &part, const Surface &surface);

private:
    // A picture reduced in YUV to the size it is converted at.
    struct Reduced {
        uint8_t *buffer = nullptr;  // av_malloc'ed, all three planes
        size_t bytes = 0;
        const uint8_t *planes[4] = {};
        int linesize[4] = {};
    };

    // Reduces `part` of an 8-bit 4:2:0 picture to width x height into
    // reduced_: a box of whole pixels where the part is an exact multiple
    // of the size, else libswscale's area filter for 2x and more and its
    // bilinear one below. False where the picture is not reduced so.
    bool reduce(const AVFrame *picture, const uint8_t *const planes[4], const PixelRect &part,
                int32_t width, int32_t height);

    // What the RGB scaler was made for; a change makes a new one.
    struct RgbKey {
        int32_t sourceWidth = 0;
        int32_t sourceHeight = 0;
        int sourceFormat = AV_PIX_FMT_NONE;
        int32_t width = 0;
        int32_t height = 0;
        int format = AV_PIX_FMT_NONE;
        PictureColours colours;
        bool operator==(const RgbKey &) const = default;
    };

    // What the YUV reducer was made for.
    struct ReduceKey {
        int32_t sourceWidth = 0;
        int32_t sourceHeight = 0;
        int sourceFormat = AV_PIX_FMT_NONE;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const ReduceKey &) const = default;
    };

    SwsContext *rgb_ = nullptr;
    RgbKey rgbKey_;
    SwsContext *reducer_ = nullptr;
    ReduceKey reduceKey_;
    Reduced reduced_;
    std::vector<uint16_t> sums_;  // a row of the box filter's column sums
};

// The part of a width x height picture that `rect` selects: the rectangle
// clipped to the picture, the whole picture when it is empty (all zero) or
// lies wholly outside, with the left and top edges moved to even pixels for
// subsampled chroma.
PixelRect clipToPicture(const PixelRect &rect, int32_t width, int32_t height);

}  // namespace viz
