// ViewFixture.h - what the fisheye and shape tests share: a synthetic
// fisheye stream made at test time (a test pattern wrapped onto a 180-degree
// circle by ffmpeg's v360 filter), v360's own views of the same decoded
// pictures as the reference geometry, and a headless engine port whose draw
// callback keeps a copy of every surface it was handed.
#pragma once

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

namespace viewt {

constexpr int kFisheyeSize = 512;  // the camera's picture, square
constexpr int kFrames = 6;

// A BGRX picture.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // tightly packed, 4 bytes a pixel

    uint32_t at(int x, int y) const {
        uint32_t value;
        std::memcpy(&value, &bytes[(static_cast<size_t>(y) * width + x) * 4], 4);
        return value & 0xffffff;
    }
};

// The fisheye stream's path and its access units, made once per process:
// 4:2:0 pictures, or 4:2:2 ones (High 4:2:2), which take the engine's other
// way of dewarping.
enum class Chroma { Yuv420, Yuv422 };
const std::string &fisheyeStreamPath(Chroma chroma = Chroma::Yuv420);
const std::vector<rytest::MediaFrame> &fisheyeStream(Chroma chroma = Chroma::Yuv420);

// Runs ffmpeg on the fisheye stream's first picture with `filter` (ending in
// a BGRX picture of width x height) and returns the result.
Pixels referenceView(const std::string &filter, int width, int height,
                     Chroma chroma = Chroma::Yuv420);

// Peak signal-to-noise ratio over the colour channels, in dB.
double psnr(const Pixels &a, const Pixels &b);

// A headless port on the real engine that records copies of the surfaces
// its draw callback receives.
class ViewPort {
public:
    ViewPort();
    ~ViewPort();
    ViewPort(const ViewPort &) = delete;
    ViewPort &operator=(const ViewPort &) = delete;

    uint32_t port() const { return port_; }

    // Feeds frames [from, to) of the fisheye stream.
    void feed(size_t from, size_t to, Chroma chroma = Chroma::Yuv420);
    size_t draws();
    // Waits until more than `count` surfaces were drawn; the newest then.
    bool waitDraws(size_t count);
    Pixels last();

    // Called inside the draw callback with the surface, before it is copied.
    void (*onDraw)(const RyDrawPicture &, void *) = nullptr;
    void *onDrawUser = nullptr;

private:
    static void drawBridge(intptr_t, intptr_t value, void *user);

    uint32_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pixels> drawn_;
};

// The picture shown once every change made before has taken effect: waits
// until no draw came for a while, then has the last picture shown again,
// twice, so that a draw under way during the changes does not count.
Pixels settled(ViewPort &view);

}  // namespace viewt
