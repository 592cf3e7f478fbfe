// TestMedia.h - H.264 and H.265 streams and record files made by the ffmpeg
// command when tests run, split into access units as cameras send them (in
// the layouts they send), the shared streams of other encoders, and the host
// records that carry them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RYDisplay.h"

namespace rytest {

enum class Pattern {
    TestCard,   // ffmpeg's moving test picture (testsrc2)
    Quadrants,  // a still picture in four solid quadrants, kQuadrantColours
};

// The quadrants' colours (0xRRGGBB): top left, top right, bottom left, bottom right.
inline constexpr uint32_t kQuadrantColours[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};

enum class Layout {
    AsEncoded,     // parameter sets first, behind four-byte start codes
    Delimiters,    // an access-unit delimiter first (the metadata bitstream filter)
    SeiFirst,      // an SEI unit before a key frame's parameter sets
    ThreeByte,     // every start code three bytes long
    SeparateSets,  // a key frame's parameter sets as a frame of their own before it
};

// Live: the Annex B stream a camera sends, every key frame with its
// parameter sets. The others are record files as a recorder writes them and
// a user brings them (Raw: an Annex B file with its parameter sets once).
enum class Container { Live, Mp4, FragmentedMp4, Mov, Mkv, Ts, Raw };

struct MediaSpec {
    int coder = RY_CODER_H264;  // RY_CODER_H264 or RY_CODER_H265
    int width = 320;
    int height = 240;
    int frames = 50;
    int gop = 10;  // a key frame every gop frames, from frame 0
    int bframes = 0;
    int frameRate = 25;
    const char *preset = "veryfast";  // "": the encoder's own (medium)
    bool openGop = false;             // H.265: key frames after the first are CRA pictures
    Pattern pattern = Pattern::TestCard;
    Container container = Container::Live;
    bool audio = false;  // record files: a 440 Hz AAC track beside the pictures
    // Live streams, how a camera lays them out:
    Layout layout = Layout::AsEncoded;
    bool setsOnce = false;  // parameter sets in the first frame only
    // H.264: the SPS carries no VUI, so it does not say that pictures are
    // reordered (or by how many), as some cameras send B-frames.
    bool unannouncedReorder = false;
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

// Encodes the spec's stream or record file into `path` with the ffmpeg
// command; throws std::runtime_error with the command line when it fails.
void encodeStream(const MediaSpec &spec, const std::string &path);

// Sets an environment variable for the libraries of this process.
void setVariable(const char *name, const std::string &value);

// The file's name suffix for the spec's container (".mp4", ".h264", ...).
std::string suffixOf(const MediaSpec &spec);

std::vector<uint8_t> readFile(const std::string &path);
// Writes the parts one after the other into a new file at `path`.
void writeFile(const std::string &path, const std::vector<std::vector<uint8_t>> &parts);

// Splits an Annex B stream of the coder into access units with libavcodec's
// parser. Key frames are those whose first picture a decoder can begin with
// (IDR, or an H.265 random access picture) and those that start with the
// stream's first parameter set.
std::vector<MediaFrame> splitAccessUnits(const std::vector<uint8_t> &stream, int coder);

// A live stream at the encoders' own settings (their medium preset, for
// H.265 open groups of pictures), as the engine's tests are written for.
MediaSpec encoderDefaults(int coder, int width, int height, int frames, int gop, int bframes = 0);
// An H.264 stream of the still quadrants at the encoder's own settings.
MediaSpec quadrantSpec(int width, int height, int frames, int gop);

// A record file of 30 frames (for H.265 with open groups of pictures) in
// the container.
MediaSpec recordFileSpec(int coder, Container container, int bframes, bool audio);

// The spec's live stream in its layout, made once per process and kept for
// the run.
const std::vector<MediaFrame> &testStream(const MediaSpec &spec);

// A stream of the shared media folder split into access units as they are.
// Empty when the folder does not hold it.
std::vector<MediaFrame> sharedStream(const std::string &file, int coder);

std::string layoutName(Layout layout);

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

// MD5 (hex) of a block of bytes.
std::string md5Hex(const uint8_t *data, size_t size);

// The lines of a text file (one MD5 per picture in the shared streams' lists).
std::vector<std::string> readLines(const std::string &path);

}  // namespace rytest
