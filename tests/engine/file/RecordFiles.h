// RecordFiles.h - record files made by the ffmpeg command when tests run, in
// the containers a recorder writes and a user brings, and what a plain
// libavformat + libavcodec decode of such a file gives: each picture's
// timestamp in milliseconds from the start of the file, and its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RYDisplay.h"

namespace rytest {

enum class Container { Mp4, FragmentedMp4, Mov, Mkv, Ts, Raw };

struct FileSpec {
    int coder = RY_CODER_H264;
    Container container = Container::Mp4;
    int bframes = 0;
    bool audio = false;
    int frames = 30;
    int width = 320;
    int height = 240;
    int frameRate = 25;
    int gop = 10;
};

// The file's name suffix for the container (".mp4", ".h264", ...).
std::string suffixOf(const FileSpec &spec);

// Encodes the file into `path`; throws std::runtime_error when ffmpeg fails.
void makeRecordFile(const FileSpec &spec, const std::string &path);

// Timestamps (ms from the start) of the file's pictures in presentation
// order, as a plain decode gives them: the picture's timestamp less the
// stream's start, or for a raw Annex B file, which has no timestamps,
// picture n at n * 1000 / frameRate.
std::vector<uint32_t> plainDecodeTimestamps(const std::string &path, int frameRate = 25);

// One picture of a plain decode: the first whose timestamp is at or after
// offsetMs, as packed RGB24 at its own size. Empty when there is none.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
RgbPicture plainDecodePicture(const std::string &path, uint32_t offsetMs, int frameRate = 25);

// The first picture of an image file (PNG, JPEG, BMP) as packed RGB24.
RgbPicture readImage(const std::string &path);

// Mean absolute difference of two pictures of one size per byte; -1 when
// the sizes differ.
double meanDifference(const RgbPicture &a, const RgbPicture &b);

}  // namespace rytest
