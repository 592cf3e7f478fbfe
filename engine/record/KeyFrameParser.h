// KeyFrameParser.h - libavcodec's parser on whole frames, for what a record
// must know of a frame it was not told: whether it is a key frame (H.264
// IDR or recovery point, H.265 IRAP) and the picture size.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace viz {

class KeyFrameParser {
public:
    KeyFrameParser() = default;
    ~KeyFrameParser();
    KeyFrameParser(const KeyFrameParser &) = delete;
    KeyFrameParser &operator=(const KeyFrameParser &) = delete;

    bool open(AVCodecID codec);

    struct Result {
        bool keyFrame = false;
        int width = 0;  // 0 while no parameter set was seen
        int height = 0;
    };
    // The data must carry AV_INPUT_BUFFER_PADDING_SIZE bytes after `size`.
    Result parse(const uint8_t *data, size_t size);

private:
    AVCodecParserContext *parser_ = nullptr;
    AVCodecContext *context_ = nullptr;
};

}  // namespace viz
