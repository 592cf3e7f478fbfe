// CraftedKeyFrame.h - one key frame (parameter sets and an intra slice whose
// data is noise) written bit by bit, for parameter sets no encoder makes
// cheaply: any picture size, and for H.265 an SPS with the range extension's
// persistent Rice adaptation and a PPS with WPP (wavefront) decoding. The
// size must be a multiple of 16. Decoders refuse or conceal the slice data.
#pragma once

#include <cstdint>
#include <vector>

#include "RYDisplay.h"

namespace rytest {

struct CraftedSpec {
    int coder = RY_CODER_H264;
    int width = 320;
    int height = 240;
    bool riceAndWavefronts = false;  // H.265 only
};
std::vector<uint8_t> craftedKeyFrame(const CraftedSpec &spec);

}  // namespace rytest
