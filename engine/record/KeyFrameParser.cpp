/*
 * Wraps one libavcodec parser and the context it needs. open() comes before parse(), and the
 * parser keeps what it learned from earlier frames, so the size can be known for a frame without
 * parameter sets.
 */
#include "engine/record/KeyFrameParser.h"

namespace viz {

KeyFrameParser::~KeyFrameParser() {
    if (parser_ != nullptr) {
        av_parser_close(parser_);
    }
    avcodec_free_context(&context_);
}

bool KeyFrameParser::open(AVCodecID codec) {
    parser_ = av_parser_init(codec);
    context_ = avcodec_alloc_context3(nullptr);
    if (parser_ == nullptr || context_ == nullptr) {
        return false;
    }
    context_->codec_id = codec;
    context_->codec_type = AVMEDIA_TYPE_VIDEO;
    // Input is whole frames, so the parser must not hold data back looking for the next frame's
    // start.
    parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    return true;
}

KeyFrameParser::Result KeyFrameParser::parse(const uint8_t *data, size_t size) {
    Result result;
    if (parser_ == nullptr || size == 0 || size > INT32_MAX) {
        return result;
    }
    uint8_t *out = nullptr;
    int outSize = 0;
    (void)av_parser_parse2(parser_, context_, &out, &outSize, data, static_cast<int>(size),
                           AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The field starts at -1 for unknown, hence the comparison with 1.
    result.keyFrame = parser_->key_frame == 1;
    result.width = parser_->width;
    result.height = parser_->height;
    return result;
}

}  // namespace viz
