// QuadrantStream.h - a short H.264 stream of a still picture in four solid
// quadrants (red, green / blue, white), made by the ffmpeg command at test
// time and split into access units as a camera sends them: every key frame
// starts with its parameter sets.
#pragma once

#include <cstdint>
#include <vector>

#include "TestWindow.h"

namespace rytest {

// The quadrants' colours: top left, top right, bottom left, bottom right.
inline constexpr Rgb kQuadrantColours[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};

struct AccessUnit {
    std::vector<uint8_t> data;
    bool keyFrame = false;
};

// Empty when ffmpeg fails.
std::vector<AccessUnit> quadrantStream(int width, int height, int frames, int gop);

}  // namespace rytest
