// TestStreams.h - short H.264 and H.265 streams made by the ffmpeg command
// at test time, split into access units as a camera would send them (a key
// frame starts with its parameter sets).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestMedia.h"

namespace vizt {

struct AccessUnit {
    std::vector<uint8_t> data;
    bool keyFrame = false;
};

struct StreamSpec {
    int coder = 96;  // 96 H.264, 150 H.265
    int width = 320;
    int height = 240;
    int frames = 50;
    int gop = 10;
    int bframes = 0;
};

// The stream's access units in decoding order; cached per spec for the run.
const std::vector<AccessUnit> &testStream(const StreamSpec &spec);

// The stream's pictures as libavcodec decodes it directly, in output order:
// MD5 (hex) of each picture in tightly packed I420, and the index of the
// access unit that carried it.
struct DirectPictures {
    std::vector<std::string> hashes;
    std::vector<size_t> units;
};
DirectPictures decodeDirectly(const StreamSpec &spec);

using rytest::md5Hex;

// A fresh directory under the system's temporary folder.
std::string makeTempDir();

}  // namespace vizt
