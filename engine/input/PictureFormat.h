// PictureFormat.h - the picture size and sample format a frame's parameter
// sets give, read with libavcodec's parser before any decoder sees the
// frame: a picture beyond the engine's bound is refused before a decoder
// would allocate for it, and a size or format change under a live decoder
// makes it open again instead of switching inside (which FFmpeg's slice
// threads do not survive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "codec/AnnexB.h"

struct AVCodecParserContext;
struct AVCodecContext;

namespace viz {

struct PictureFormat {
    int width =
        0;  // the coded size in luma samples (cropping not taken off): what a decoder allocates
    int height = 0;
    int pixelFormat = -1;  // AVPixelFormat; -1 where the parser gives none
    bool known() const { return width > 0 && height > 0; }
    bool operator==(const PictureFormat &other) const {
        return width == other.width && height == other.height && pixelFormat == other.pixelFormat;
    }
    bool operator!=(const PictureFormat &other) const { return !(*this == other); }
};

// Within RY_PICTURE_MAX_SIDE on each side and RY_PICTURE_MAX_PIXELS in all;
// an unknown format fits (the decoder's own bound then holds, see VideoDecoder).
bool pictureFits(const PictureFormat &format);

// The limit a decoder is opened with (AVCodecContext.max_pixels): the bound,
// plus what libavcodec's row alignment adds to a picture within it.
int64_t decoderPixelLimit();

// Third value of RY_MSG_PICTURE_TOO_LARGE: width << 16 | height, each side
// held to 65535.
intptr_t pictureSizeWord(const PictureFormat &format);

class FormatProbe {
public:
    explicit FormatProbe(rycodec::Coding coding) : coding_(coding) {}
    ~FormatProbe();
    FormatProbe(const FormatProbe &) = delete;
    FormatProbe &operator=(const FormatProbe &) = delete;

    // The format of the frame's first picture, from the parameter sets the
    // frame carries or earlier frames gave; unknown when the frame has no
    // slice or its sets do not parse. Decodes no picture: the parser reads
    // the parameter sets and the first slice's header. Safe on several
    // threads at once.
    PictureFormat read(const uint8_t *data, size_t size);

private:
    bool start();

    const rycodec::Coding coding_;
    std::mutex mutex_;
    AVCodecParserContext *parser_ = nullptr;
    AVCodecContext *context_ = nullptr;
    bool failed_ = false;
};

}  // namespace viz
