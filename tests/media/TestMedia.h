// TestMedia.h - short H.264 and H.265 streams made by the ffmpeg command when
// tests run, split into access units as a camera sends them (a key frame
// starts with its parameter sets), and the host records that carry them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RYDisplay.h"

namespace rytest {

struct MediaSpec {
    int coder = RY_CODER_H264;  // RY_CODER_H264 or RY_CODER_H265
    int width = 320;
    int height = 240;
    int frames = 50;
    int gop = 10;  // a key frame every gop frames, from frame 0
    int frameRate = 25;
    const char *preset = "veryfast";
};

struct MediaFrame {
    std::vector<uint8_t> data;  // one access unit, Annex B
    bool keyFrame = false;
    int index = 0;  // decoding order, from 0
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Encodes the stream into `path` with the ffmpeg command; throws
// std::runtime_error with the command line when it fails.
void encodeStream(const MediaSpec &spec, const std::string &path);

// Sets an environment variable for the libraries of this process.
void setVariable(const char *name, const std::string &value);

std::vector<uint8_t> readFile(const std::string &path);
// Writes the parts one after the other into a new file at `path`.
void writeFile(const std::string &path, const std::vector<std::vector<uint8_t>> &parts);

// Splits an Annex B stream of the coder into access units with libavcodec's
// parser. Key frames are those the parser marks as such.
std::vector<MediaFrame> splitAccessUnits(const std::vector<uint8_t> &stream, int coder);

// The spec's stream, encoded once per process and kept for the run.
const std::vector<MediaFrame> &testStream(const MediaSpec &spec);

// True when the unit starts with a four-byte start code and a parameter set
// (SPS for H.264, VPS for H.265), as cameras begin their key frames.
bool startsWithParameterSet(const MediaFrame &frame, int coder);

// Timestamp (ms) of frame `index` at the spec's frame rate.
uint32_t timestampOf(const MediaSpec &spec, int index);

// A video FrameHeader for the frame: frameKind 0 with frame type 1 for a key
// frame (2 otherwise), the spec's coder, size and rate, wordA = timestampMs.
// The header points at the frame's data, which must outlive its use.
FrameHeader frameHeader(const MediaFrame &frame, const MediaSpec &spec, uint32_t timestampMs);

// A zeroed CodecContext for a live stream (objectType 2) whose descriptor
// carries the spec's coder, size and frame rate.
CodecContext liveStreamContext(const MediaSpec &spec);

// Width and height of the first picture of an image or video file, decoded
// with libavformat and libavcodec; false when it cannot be decoded.
bool decodedSize(const std::string &path, int &width, int &height);

// MD5 (hex) of a block of bytes.
std::string md5Hex(const uint8_t *data, size_t size);

// One key frame (parameter sets and an intra slice whose data is noise)
// written bit by bit, for parameter sets no encoder makes cheaply: any
// picture size, and for H.265 an SPS with the range extension's persistent
// Rice adaptation and a PPS with WPP (wavefront) decoding. The size must be
// a multiple of 16. Decoders refuse or conceal the slice data.
struct CraftedSpec {
    int coder = RY_CODER_H264;
    int width = 320;
    int height = 240;
    bool riceAndWavefronts = false;  // H.265 only
};
std::vector<uint8_t> craftedKeyFrame(const CraftedSpec &spec);

// The lines of a text file (one MD5 per picture in the shared streams' lists).
std::vector<std::string> readLines(const std::string &path);

}  // namespace rytest
