/*
 * Has ffmpeg encode four solid colours stacked into one picture, reads the H.264 file back into
 * memory and splits it into access units marked as key frames or not. The temporary directory is
 * gone again before the splitting starts. A failure at any step of the encoding shows up as an
 * empty result, not as an exception.
 */
#include "QuadrantStream.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "TestMedia.h"

namespace rytest {
namespace {

std::vector<uint8_t> encode(int width, int height, int frames, int gop) {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char dir[] = "/tmp/ry-x11-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return {};
    }
    const std::string out = std::string(dir) + "/quadrants.h264";
    std::ostringstream size;
    size << width / 2 << "x" << height / 2;
    std::ostringstream graph;
    // The same order as kQuadrantColours: the first two form the top row, the last two the bottom
    // one.
    const char *colours[4] = {"0xFF0000", "0x00FF00", "0x0000FF", "0xFFFFFF"};
    for (int i = 0; i < 4; ++i) {
        graph << "color=c=" << colours[i] << ":s=" << size.str() << ":r=25[q" << i << "];";
    }
    graph << "[q0][q1]hstack[top];[q2][q3]hstack[bottom];[top][bottom]vstack";
    std::ostringstream command;
    command << "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" << graph.str() << "' -frames:v "
            << frames << " -pix_fmt yuv420p -c:v libx264 -g " << gop
            << " -bf 0 -x264-params repeat-headers=1:scenecut=0 -f h264 " << out;
    std::vector<uint8_t> bytes;
    if (std::system(command.str().c_str()) == 0) {
        std::ifstream file(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(out.c_str());
    rmdir(dir);
    return bytes;
}

// The first unit after the start code is a sequence parameter set.
bool startsWithSps(const std::vector<uint8_t> &unit) {
    // For 00 00 00 01 67 the search stops at i = 1, and 0x67 & 0x1f is 7, the type of a sequence
    // parameter set. A unit without a start code, or with nothing after it, gives false.
    size_t i = 0;
    while (i + 3 < unit.size() && !(unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1)) {
        ++i;
    }
    return i + 3 < unit.size() && (unit[i + 3] & 0x1f) == 7;
}

}  // namespace

std::vector<AccessUnit> quadrantStream(int width, int height, int frames, int gop) {
    const std::vector<uint8_t> bytes = encode(width, height, frames, gop);
    std::vector<AccessUnit> units;
    if (bytes.empty()) {
        return units;
    }
    for (MediaFrame &frame : splitAccessUnits(bytes, RY_CODER_H264)) {
        AccessUnit unit;
        // Looked at before the move below empties frame.data. As the encoder repeats the headers
        // at each key frame, 20 frames with a gop of 10 give key frames 0 and 10.
        unit.keyFrame = startsWithSps(frame.data);
        unit.data = std::move(frame.data);
        units.push_back(std::move(unit));
    }
    return units;
}

}  // namespace rytest
