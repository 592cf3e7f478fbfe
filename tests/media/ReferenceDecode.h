// ReferenceDecode.h - what libavcodec (and libavformat for files) makes of
// test media on its own, the reference the tests hold the library's
// pictures against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TestMedia.h"

namespace rytest {

// The pictures of frames [0, count) decoded from a fresh decoder (one thread)
// and drained at the end, in output order: MD5 (hex) of each picture's
// planes packed without padding in its own format, and the index of the
// frame that carried it. Pictures
// the decoder marks as corrupt are left out. A `primer` (the stream's first
// frame, for streams that send their parameter sets once) is decoded first
// and its picture not counted. `reorder` tells the decoder how many pictures
// may come reordered before the stream does.
struct DirectPictures {
    std::vector<std::string> hashes;
    std::vector<size_t> units;
};
struct DirectOptions {
    size_t count = SIZE_MAX;
    const MediaFrame *primer = nullptr;
    int reorder = 0;
};
DirectPictures decodeDirectly(const std::vector<MediaFrame> &frames, int coder,
                              const DirectOptions &options = {});

// decodeDirectly's frame indices alone.
std::vector<int> directOrder(const std::vector<MediaFrame> &frames, int coder, size_t count,
                             const MediaFrame *primer = nullptr, int reorder = 0);

// Width and height of the first picture of an image or video file; false
// when it cannot be decoded.
bool decodedSize(const std::string &path, int &width, int &height);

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
