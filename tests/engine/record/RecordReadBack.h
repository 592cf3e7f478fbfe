// RecordReadBack.h - a recorded file read back with libavformat, and the
// units of H.264/H.265 frames compared without what a muxer may add or move
// (access unit delimiters, parameter sets) and in either form (start codes
// or four-byte lengths).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recordt {

using Bytes = std::vector<uint8_t>;

struct ReadPacket {
    int64_t ptsMs = 0;  // presentation time in milliseconds
    bool keyFrame = false;
    Bytes data;
};

struct ReadBack {
    bool opened = false;
    std::string format;      // libavformat's name of the container
    std::string videoCodec;  // "h264", "hevc"
    int width = 0;
    int height = 0;
    std::vector<ReadPacket> video;  // in file order
    std::string audioCodec;         // empty: no audio track
    int audioRate = 0;
    size_t audioPackets = 0;
    int64_t audioFirstMs = 0;
    int64_t audioLastMs = 0;
    int decodedPictures = 0;  // pictures libavcodec decodes from the video track
};

ReadBack readBack(const std::string &path);

// The units of a frame in Annex B (start codes) or length-prefixed form,
// without delimiters and parameter sets, each without trailing zero bytes.
std::vector<Bytes> payloadUnits(const Bytes &frame, int coder, bool lengthPrefixed);

bool fileExists(const std::string &path);

// What the ffprobe command reads of a file: times in seconds, NaN where it
// shows none (N/A).
struct ProbedPacket {
    double pts = 0;
    double dts = 0;
    double duration = 0;
};
struct Probed {
    bool ran = false;
    double start = 0;  // the format's start_time
    double duration = 0;
    std::string videoCodec;
    std::string audioCodec;           // empty: no audio stream
    std::vector<ProbedPacket> video;  // in file order
    std::vector<ProbedPacket> audio;
    double audioEnd() const;  // the last audio packet's pts + duration
};
Probed ffprobe(const std::string &path);

}  // namespace recordt
