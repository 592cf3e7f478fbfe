// VideoCoders.h - the video coder numbers of the public header as the
// byte-stream coding and the libavcodec codec of each.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "RYDisplay.h"
#include "codec/AnnexB.h"

namespace rycodec {

constexpr AVCodecID codecOf(Coding coding) {
    return coding == Coding::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
}

// The coding of an H.264 or H.265 codec (H.264 for any other).
constexpr Coding codingOfCodec(AVCodecID codec) {
    return codec == AV_CODEC_ID_HEVC ? Coding::H265 : Coding::H264;
}

// The codec of an H.264 or H.265 coder number; AV_CODEC_ID_NONE for others.
constexpr AVCodecID videoCodecOf(uint32_t coder) {
    return coder == RY_CODER_H264 || coder == RY_CODER_H265 ? codecOf(codingOf(coder))
                                                            : AV_CODEC_ID_NONE;
}

}  // namespace rycodec
