/*
 * Reads a frame's picture size and pixel format through libavcodec's parser, without decoding it,
 * and checks sizes against the engine's limits. FormatProbe makes its parser on the first read and
 * keeps it, so parameter sets from one frame serve later ones; read holds the mutex while it uses
 * the parser.
 */
#include "engine/input/PictureFormat.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "VEDAVizozuDefs.h"
#include "codec/VideoCoders.h"
#include "engine/log/EngineLog.h"

namespace viz {

bool pictureFits(const PictureFormat &format) {
    if (!format.known()) {
        return true;
    }
    return format.width <= RY_PICTURE_MAX_SIDE && format.height <= RY_PICTURE_MAX_SIDE &&
           static_cast<int64_t>(format.width) * format.height <= RY_PICTURE_MAX_PIXELS;
}

// Leaves room for 64 more columns, so a picture that pictureFits accepts is not refused for its
// rounded-up width.
int64_t decoderPixelLimit() {
    // libavcodec checks the width rounded up to its stride alignment (at most 64).
    return int64_t{RY_PICTURE_MAX_PIXELS} + int64_t{64} * RY_PICTURE_MAX_SIDE;
}

// Width in the high 16 bits, height in the low: 1920x1080 gives 0x07800438. The clamp keeps the
// height out of the width's bits.
intptr_t pictureSizeWord(const PictureFormat &format) {
    const auto side = [](int value) { return static_cast<intptr_t>(std::clamp(value, 0, 0xffff)); };
    return side(format.width) << 16 | side(format.height);
}

FormatProbe::~FormatProbe() {
    av_parser_close(parser_);
    avcodec_free_context(&context_);
}

bool FormatProbe::start() {
    if (parser_ != nullptr || failed_) {
        return parser_ != nullptr;
    }
    const AVCodecID codec = rycodec::codecOf(coding_);
    parser_ = av_parser_init(codec);
    context_ = avcodec_alloc_context3(nullptr);
    if (parser_ == nullptr || context_ == nullptr) {
        // One of the two may exist. av_parser_close does not clear the pointer, so that is done by
        // hand.
        av_parser_close(parser_);
        parser_ = nullptr;
        avcodec_free_context(&context_);
        failed_ = true;  // no probe: the decoder's own bound holds
        return false;
    }
    context_->opaque = engineLogTag();  // the parser's messages go to the engine's log
    context_->codec_type = AVMEDIA_TYPE_VIDEO;
    context_->codec_id = codec;
    parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    return true;
}

PictureFormat FormatProbe::read(const uint8_t *data, size_t size) {
    PictureFormat format;
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return format;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!start()) {
        return format;
    }
    // The parser sets these only for a frame with a slice whose sets it knows.
    parser_->width = parser_->height = parser_->coded_width = parser_->coded_height = 0;
    parser_->format = -1;
    uint8_t *out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser_, context_, &out, &outSize, data, static_cast<int>(size),
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The coded size can be the larger: 1080 lines of H.264 are usually coded as 1088.
    format.width = std::max(parser_->coded_width, parser_->width);
    format.height = std::max(parser_->coded_height, parser_->height);
    format.pixelFormat = parser_->format;
    if (!format.known()) {
        format = PictureFormat{};
    }
    return format;
}

}  // namespace viz
