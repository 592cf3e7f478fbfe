/*
 * Produces the encoded media the tests run on, and the records that pass it to the library.
 * testStream is the main path: it runs the ffmpeg program through encodeStream into a temporary
 * folder, reads the file back, cuts it into access units, lays them out as the spec asks and keeps
 * the result for the life of the process. sharedStream cuts up an existing file in the same way,
 * without the encoding or the cache. frameHeader and liveStreamContext then describe a frame and
 * its stream in the library's own structures, taking their values from the same MediaSpec.
 */
#include "TestMedia.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "CameraLayouts.h"
#include "codec/AnnexB.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>

#include "codec/VideoCoders.h"
}

#ifndef RY_SHARED_MEDIA_DIR
// Used by sharedStream unless the build defines its own folder.
#define RY_SHARED_MEDIA_DIR "/work/shared/media"
#endif

namespace rytest {

TempDir::TempDir() {
    // A name nobody has, made by create_directory alone, so that the
    // helpers build for Windows too.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("ry_media_" + std::to_string(random()));
        std::error_code error;
        // Returns false when the name is already taken, so the loop draws another number. path_ is
        // set only for a folder this object made itself, which matters because the destructor
        // deletes everything in it.
        if (std::filesystem::create_directory(dir, error)) {
            path_ = dir.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder can be made");
}

// Removes the folder with all its contents, so files must be read before the object goes out of
// scope. The error_code overload keeps a failed removal from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Builds the lavfi input description. The quadrant graph stands in single quotes because its
// brackets and semicolons would otherwise be read by the shell; the testsrc2 text needs none.
std::string source(const MediaSpec &spec) {
    std::ostringstream in;
    if (spec.pattern == Pattern::Quadrants) {
        const char *colours[4] = {"0xFF0000", "0x00FF00", "0x0000FF", "0xFFFFFF"};
        in << "'";
        // Each colour fills half the width and height: a 320x240 picture is made of four 160x120
        // tiles, red and green above, blue and white below. The halves are whole numbers, so the
        // size should be even.
        for (int i = 0; i < 4; ++i)
            in << "color=c=" << colours[i] << ":s=" << spec.width / 2 << 'x' << spec.height / 2
               << ":r=" << spec.frameRate << "[q" << i << "];";
        in << "[q0][q1]hstack[top];[q2][q3]hstack[bottom];[top][bottom]vstack'";
    } else {
        in << "testsrc2=size=" << spec.width << 'x' << spec.height << ":rate=" << spec.frameRate;
    }
    return in.str();
}

}  // namespace

// Assembles one ffmpeg command line, runs it and throws if it fails. The order matters to ffmpeg:
// inputs come first, and the options after them apply to the output file that ends the command.
void encodeStream(const MediaSpec &spec, const std::string &path) {
    const bool live = spec.container == Container::Live;
    const bool h265 = spec.coder == RY_CODER_H265;
    // A raw elementary stream has room for video only, so a request for audio is ignored for Live
    // and Raw.
    const bool audio = spec.audio && !live && spec.container != Container::Raw;
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " << source(spec);
    if (audio)
        cmd << " -f lavfi -i sine=frequency=440:sample_rate=48000";
    cmd << " -frames:v " << spec.frames << " -pix_fmt yuv420p";
    // Tests the first character: an empty preset adds no option and leaves the encoder its own
    // default.
    if (*spec.preset)
        cmd << " -preset " << spec.preset;
    // Key frames at every gop frames exactly; a live camera repeats its
    // parameter sets at each, a file holds them once.
    if (h265) {
        // Equal keyint and min-keyint with scene cuts off fix the distance between key frames: a
        // gop of 30 puts them at frames 0, 30, 60 and so on.
        cmd << " -c:v libx265" << (live ? "" : " -tag:v hvc1") << " -x265-params log-level=error"
            << (live ? ":repeat-headers=1" : "") << ":bframes=" << spec.bframes
            << ":keyint=" << spec.gop << ":min-keyint=" << spec.gop
            << ":scenecut=0:open-gop=" << (spec.openGop ? 1 : 0);
    } else {
        cmd << " -c:v libx264" << (spec.unannouncedReorder ? " -profile:v main" : "") << " -g "
            << spec.gop << " -keyint_min " << spec.gop << " -sc_threshold 0 -bf " << spec.bframes;
        if (live)
            cmd << " -x264-params repeat-headers=1";
    }
    // The sine source never ends by itself; -shortest ends the file with the video, whose length
    // -frames:v has set.
    if (audio)
        cmd << " -c:a aac -shortest";
    // A bitstream filter puts a delimiter in front of each access unit without encoding again.
    // Delimiters is the only layout handled in this function.
    if (live && spec.layout == Layout::Delimiters)
        cmd << " -bsf:v " << (h265 ? "hevc_metadata" : "h264_metadata") << "=aud=insert";
    // The index goes first and empty, and a new fragment starts at each key frame. Containers not
    // named in these two branches get no -f, so ffmpeg picks the muxer from the path's ending,
    // which has to agree with suffixOf.
    if (spec.container == Container::FragmentedMp4)
        cmd << " -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4";
    else if (live || spec.container == Container::Raw)
        cmd << " -f " << (h265 ? "hevc" : "h264");
    cmd << " '" << path << "'";
    if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("encoding failed: " + cmd.str());
}

// Replaces a value that is already set. The change holds for the whole process and for programs it
// starts afterwards, such as ffmpeg.
void setVariable(const char *name, const std::string &value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::string suffixOf(const MediaSpec &spec) {
    switch (spec.container) {
    case Container::Mp4:
    case Container::FragmentedMp4:
        return ".mp4";
    case Container::Mov:
        return ".mov";
    case Container::Mkv:
        return ".mkv";
    case Container::Ts:
        return ".ts";
    case Container::Live:
    case Container::Raw:
        break;
    }
    return spec.coder == RY_CODER_H265 ? ".h265" : ".h264";
}

// Binary mode keeps Windows from translating line ends inside the media. An empty file gives an
// empty vector; one that can't be opened throws.
std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the parts back to back with nothing between them, replacing an existing file. A failed
// open or write leaves the stream in its failed state, so one check after the loop is enough to
// notice either.
void writeFile(const std::string &path, const std::vector<std::vector<uint8_t>> &parts) {
    std::ofstream out(path, std::ios::binary);
    for (const auto &part : parts)
        out.write(reinterpret_cast<const char *>(part.data()),
                  static_cast<std::streamsize>(part.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Cuts an Annex B stream into one MediaFrame per access unit in three passes: libavcodec's parser
// finds the borders, start codes split across a border are mended, and each unit is scanned to
// tell whether it is a key frame.
std::vector<MediaFrame> splitAccessUnits(const std::vector<uint8_t> &stream, int coder) {
    const AVCodecID id = rycodec::videoCodecOf(coder);
    const AVCodec *codec = avcodec_find_decoder(id);
    std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext *)> parser(
        av_parser_init(id), av_parser_close);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (!parser || !context)
        throw std::runtime_error("no parser");

    std::vector<MediaFrame> frames;
    // A size of 0 means the parser is still collecting a unit. The bytes are copied because the
    // parser's output pointer is good only until a later call. Indices count up from 0 in stream
    // order.
    auto take = [&](const uint8_t *out, int outSize) {
        if (outSize <= 0)
            return;
        MediaFrame frame;
        frame.data.assign(out, out + outSize);
        frame.index = static_cast<int>(frames.size());
        frames.push_back(std::move(frame));
    };
    // The parser reads a little past its input's end, as libavcodec's
    // readers do: zeroed padding behind the stream.
    std::vector<uint8_t> padded(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(stream.begin(), stream.end(), padded.begin());
    const uint8_t *data = padded.data();
    size_t left = stream.size();
    while (left > 0) {
        uint8_t *out = nullptr;
        int outSize = 0;
        // Every call offers all that is left; the parser reports how much it consumed and returns
        // at most one finished unit.
        const int used =
            av_parser_parse2(parser.get(), context.get(), &out, &outSize, data,
                             static_cast<int>(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            throw std::runtime_error("parser failed");
        data += used;
        left -= static_cast<size_t>(used);
        take(out, outSize);
    }
    // A unit ends where the next one begins, so the parser still holds the last unit when the
    // input runs out. Empty input makes it hand that over, and a size of 0 ends the loop.
    for (;;) {
        uint8_t *out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser.get(), context.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        if (outSize <= 0)
            break;
        take(out, outSize);
    }
    // The H.265 parser cuts inside a four-byte start code and leaves its
    // first zero at the end of the previous unit; give it back, so that each
    // unit starts with its own start code as a camera sends it.
    for (size_t i = 1; i < frames.size(); ++i) {
        std::vector<uint8_t> &prev = frames[i - 1].data;
        std::vector<uint8_t> &cur = frames[i].data;
        // For example, a unit ending in 80 00 followed by one starting 00 00 01 becomes 80 and 00
        // 00 00 01. The total number of bytes stays the same, and the first unit has no
        // predecessor to take a zero from.
        if (cur.size() >= 3 && cur[0] == 0 && cur[1] == 0 && cur[2] == 1 && !prev.empty() &&
            prev.back() == 0) {
            prev.pop_back();
            cur.insert(cur.begin(), 0);
        }
    }
    const rycodec::Coding coding = rycodec::codingOf(static_cast<uint32_t>(coder));
    for (MediaFrame &frame : frames) {
        const rycodec::AccessUnitScan scan =
            rycodec::scanAccessUnit(coding, frame.data.data(), frame.data.size());
        // The parameter set that opens a stream is enough to mark a unit as a key frame, even when
        // the scan reports no random access point in it.
        frame.keyFrame =
            scan.randomAccess || (scan.parameterSets & rycodec::streamStartSet(coding)) != 0;
    }
    return frames;
}

// The empty preset makes encodeStream leave out -preset. Fields not named keep MediaSpec's own
// defaults, and the named ones must stay in the order in which the struct declares them, as
// designated initializers require.
MediaSpec encoderDefaults(int coder, int width, int height, int frames, int gop, int bframes) {
    return {.coder = coder,
            .width = width,
            .height = height,
            .frames = frames,
            .gop = gop,
            .bframes = bframes,
            .preset = "",
            .openGop = true};
}

// Width and height should be even, because source() halves them: a width of 321 would give two
// tiles of 160 and a picture 320 wide.
MediaSpec quadrantSpec(int width, int height, int frames, int gop) {
    MediaSpec spec = encoderDefaults(RY_CODER_H264, width, height, frames, gop);
    spec.pattern = Pattern::Quadrants;
    return spec;
}

// encodeStream drops the audio again if the container is Live or Raw.
MediaSpec recordFileSpec(int coder, Container container, int bframes, bool audio) {
    return {.coder = coder,
            .frames = 30,
            .bframes = bframes,
            .openGop = true,
            .container = container,
            .audio = audio};
}

// Encodes each distinct spec once per process. The returned reference stays valid until the
// program exits, as entries are never erased and a map doesn't move its elements when it grows.
// Container and audio are left out of the key because the stream is always made as Live, which
// ignores both. A new MediaSpec field that changes the stream has to join the key, or two
// different specs would share one entry.
const std::vector<MediaFrame> &testStream(const MediaSpec &spec) {
    using Key =
        std::tuple<int, int, int, int, int, int, int, std::string, bool, int, int, bool, bool>;
    static std::mutex mutex;
    static std::map<Key, std::vector<MediaFrame>> cache;
    // The key stores the preset as a std::string, so that two specs compare by its text and not by
    // its address.
    const Key key{spec.coder,
                  spec.width,
                  spec.height,
                  spec.frames,
                  spec.gop,
                  spec.bframes,
                  spec.frameRate,
                  spec.preset,
                  spec.openGop,
                  static_cast<int>(spec.pattern),
                  static_cast<int>(spec.layout),
                  spec.setsOnce,
                  spec.unannouncedReorder};
    // Held during the encoding as well, so two threads asking for the same spec don't encode it
    // twice; requests for other specs wait too.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    MediaSpec live = spec;
    live.container = Container::Live;
    TempDir dir;
    const std::string path = dir.file("s" + suffixOf(live));
    encodeStream(live, path);
    std::vector<MediaFrame> frames = splitAccessUnits(readFile(path), spec.coder);
    // Tests rely on one entry per encoded picture. Throwing here leaves the cache without an
    // entry, so a later call tries again.
    if (frames.size() != static_cast<size_t>(spec.frames))
        throw std::runtime_error("stream split into " + std::to_string(frames.size()) +
                                 " frames, expected " + std::to_string(spec.frames));
    return cache.emplace(key, layOut(std::move(frames), live)).first->second;
}

// An absent file gives an empty list, which lets a caller tell it from one that exists but can't
// be read or split, where an exception is thrown. Each call reads and splits the file again.
std::vector<MediaFrame> sharedStream(const std::string &file, int coder) {
    const std::string path = std::string(RY_SHARED_MEDIA_DIR) + "/" + file;
    if (!std::filesystem::exists(path))
        return {};
    return splitAccessUnits(readFile(path), coder);
}

std::string layoutName(Layout layout) {
    switch (layout) {
    case Layout::AsEncoded:
        return "AsEncoded";
    case Layout::Delimiters:
        return "Delimiters";
    case Layout::SeiFirst:
        return "SeiFirst";
    case Layout::ThreeByte:
        return "ThreeByte";
    case Layout::SeparateSets:
        return "SeparateSets";
    }
    // Reached only by a value outside the enumerators above. With no default label, a compiler can
    // warn when a new layout isn't handled.
    return "?";
}

// True only when the frame opens with a four-byte start code and its first unit is the parameter
// set that starts a stream. A three-byte start code gives false whatever follows it.
bool startsWithParameterSet(const MediaFrame &frame, int coder) {
    const rycodec::Coding coding = rycodec::codingOf(static_cast<uint32_t>(coder));
    const std::vector<uint8_t> &d = frame.data;
    rycodec::NalUnit unit{};
    return d.size() >= 6 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1 &&
           rycodec::nextNalUnit(coding, d.data(), d.size(), nullptr, unit) &&
           rycodec::parameterSetBit(coding, unit.type) == rycodec::streamStartSet(coding);
}

// Computed from the index instead of by adding up intervals, so rounding doesn't build up: at 30
// frames a second the frames fall at 0, 33, 66 and 100. The product is formed in 64 bits, and
// frameRate must not be zero.
uint32_t timestampOf(const MediaSpec &spec, int index) {
    return static_cast<uint32_t>(static_cast<int64_t>(index) * 1000 / spec.frameRate);
}

// The header borrows the frame's bytes, so the frame must stay alive and unchanged for as long as
// the header is in use.
FrameHeader frameHeader(const MediaFrame &frame, const MediaSpec &spec, uint32_t timestampMs) {
    FrameHeader header;
    std::memset(&header, 0, sizeof header);
    const uint32_t frameType = frame.keyFrame ? 1u : 2u;
    // The frame type sits above the two lowest bits: a key frame gives 1 << 2 = 4, any other frame
    // 2 << 2 = 8.
    header.frameKind = frameType << 2;  // media type 0: video
    header.coder = static_cast<uint8_t>(spec.coder);
    header.wordA = timestampMs;
    header.width = static_cast<uint16_t>(spec.width);
    header.height = static_cast<uint16_t>(spec.height);
    header.frameRate = static_cast<uint16_t>(spec.frameRate);
    header.data = frame.data.data();
    header.dataLength = static_cast<int32_t>(frame.data.size());
    return header;
}

CodecContext liveStreamContext(const MediaSpec &spec) {
    CodecContext context;
    // Clearing the whole record also zeroes the object field, which HostStream::close takes to
    // mean that nothing is open.
    std::memset(&context, 0, sizeof context);
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = static_cast<uint8_t>(spec.coder);
    context.u.stream.width = static_cast<uint16_t>(spec.width);
    context.u.stream.height = static_cast<uint16_t>(spec.height);
    context.u.stream.frameRate = static_cast<uint16_t>(spec.frameRate);
    return context;
}

// Writes the high half of each byte first, so 0x3A becomes "3a" and the result is always 32
// lower-case characters.
std::string md5Hex(const uint8_t *data, size_t size) {
    uint8_t digest[16];
    av_md5_sum(digest, data, size);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Empty lines are dropped, so an entry's position need not match its line in the file. Unlike
// readFile, a missing file gives an empty list, not an exception.
std::vector<std::string> readLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

}  // namespace rytest
