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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/md5.h>

#include "codec/VideoCoders.h"
}

namespace rytest {

TempDir::TempDir() {
    // A name nobody has, made by create_directory alone, so that the
    // helpers build for Windows too.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("ry_media_" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(dir, error)) {
            path_ = dir.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder can be made");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void encodeStream(const MediaSpec &spec, const std::string &path) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size="
        << spec.width << 'x' << spec.height << ":rate=" << spec.frameRate << " -frames:v "
        << spec.frames << " -pix_fmt yuv420p -preset " << spec.preset;
    // Regular key frames that carry their parameter sets, no B-frames: a live camera.
    if (spec.coder == RY_CODER_H265) {
        cmd << " -c:v libx265 -x265-params log-level=error:repeat-headers=1:bframes=0:keyint="
            << spec.gop << ":min-keyint=" << spec.gop << ":scenecut=0:open-gop=0 -f hevc";
    } else {
        cmd << " -c:v libx264 -g " << spec.gop << " -keyint_min " << spec.gop
            << " -sc_threshold 0 -bf 0 -x264-params repeat-headers=1 -f h264";
    }
    cmd << " '" << path << "'";
    const int status = std::system(cmd.str().c_str());
    if (status != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("encoding failed: " + cmd.str());
}

void setVariable(const char *name, const std::string &value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::vector<std::vector<uint8_t>> &parts) {
    std::ofstream out(path, std::ios::binary);
    for (const auto &part : parts)
        out.write(reinterpret_cast<const char *>(part.data()),
                  static_cast<std::streamsize>(part.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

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
    auto take = [&](const uint8_t *out, int outSize) {
        if (outSize <= 0)
            return;
        MediaFrame frame;
        frame.data.assign(out, out + outSize);
        frame.keyFrame = parser->key_frame == 1;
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
        const int used =
            av_parser_parse2(parser.get(), context.get(), &out, &outSize, data,
                             static_cast<int>(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            throw std::runtime_error("parser failed");
        data += used;
        left -= static_cast<size_t>(used);
        take(out, outSize);
    }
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
        if (cur.size() >= 3 && cur[0] == 0 && cur[1] == 0 && cur[2] == 1 && !prev.empty() &&
            prev.back() == 0) {
            prev.pop_back();
            cur.insert(cur.begin(), 0);
        }
    }
    return frames;
}

const std::vector<MediaFrame> &testStream(const MediaSpec &spec) {
    using Key = std::tuple<int, int, int, int, int, int, std::string>;
    static std::mutex mutex;
    static std::map<Key, std::vector<MediaFrame>> cache;
    const Key key{spec.coder, spec.width,     spec.height, spec.frames,
                  spec.gop,   spec.frameRate, spec.preset};
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    TempDir dir;
    const std::string path = dir.file(spec.coder == RY_CODER_H265 ? "s.h265" : "s.h264");
    encodeStream(spec, path);
    std::vector<MediaFrame> frames = splitAccessUnits(readFile(path), spec.coder);
    if (frames.size() != static_cast<size_t>(spec.frames))
        throw std::runtime_error("stream split into " + std::to_string(frames.size()) +
                                 " frames, expected " + std::to_string(spec.frames));
    return cache.emplace(key, std::move(frames)).first->second;
}

bool startsWithParameterSet(const MediaFrame &frame, int coder) {
    const std::vector<uint8_t> &d = frame.data;
    if (d.size() < 6 || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1)
        return false;
    if (coder == RY_CODER_H265)
        return ((d[4] >> 1) & 0x3f) == 32;
    return (d[4] & 0x1f) == 7;
}

uint32_t timestampOf(const MediaSpec &spec, int index) {
    return static_cast<uint32_t>(static_cast<int64_t>(index) * 1000 / spec.frameRate);
}

FrameHeader frameHeader(const MediaFrame &frame, const MediaSpec &spec, uint32_t timestampMs) {
    FrameHeader header;
    std::memset(&header, 0, sizeof header);
    const uint32_t frameType = frame.keyFrame ? 1u : 2u;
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
    std::memset(&context, 0, sizeof context);
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = static_cast<uint8_t>(spec.coder);
    context.u.stream.width = static_cast<uint16_t>(spec.width);
    context.u.stream.height = static_cast<uint16_t>(spec.height);
    context.u.stream.frameRate = static_cast<uint16_t>(spec.frameRate);
    return context;
}

bool decodedSize(const std::string &path, int &width, int &height) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> formatGuard(
        format, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0)
        return false;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    const AVCodecParameters *par = format->streams[stream]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (!context || avcodec_parameters_to_context(context.get(), par) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(),
                                                           [](AVPacket *p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(),
                                                        [](AVFrame *f) { av_frame_free(&f); });
    bool got = false;
    while (!got && av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context.get(), packet.get()) >= 0)
            got = avcodec_receive_frame(context.get(), frame.get()) >= 0;
        av_packet_unref(packet.get());
    }
    if (!got && avcodec_send_packet(context.get(), nullptr) >= 0)
        got = avcodec_receive_frame(context.get(), frame.get()) >= 0;
    if (!got)
        return false;
    width = frame->width;
    height = frame->height;
    return true;
}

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

std::vector<std::string> readLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

namespace {

// Writes RBSP bits and hands the unit out with its start code, header and
// emulation prevention bytes.
class BitWriter {
public:
    void bits(int count, uint32_t value) {
        for (int i = count - 1; i >= 0; --i)
            bits_.push_back(((value >> i) & 1u) != 0);
    }
    void flag(bool value) { bits(1, value ? 1 : 0); }
    void ue(uint32_t value) {
        const uint64_t coded = uint64_t{value} + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        bits(length, 0);
        bits(length + 1, static_cast<uint32_t>(coded));
    }
    void se(int32_t value) {
        ue(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value));
    }
    void noise(size_t bytes) {
        uint32_t state = 0x12345678u;
        for (size_t i = 0; i < bytes * 8; ++i) {
            state = state * 1664525u + 1013904223u;
            bits_.push_back((state >> 31) != 0);
        }
    }
    void trailing() {
        bits_.push_back(true);
        while (bits_.size() % 8 != 0)
            bits_.push_back(false);
    }
    void appendUnit(std::vector<uint8_t> &out, std::initializer_list<uint8_t> header) const {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), header);
        int zeros = 0;
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t j = 0; j < 8; ++j)
                byte = static_cast<uint8_t>(byte << 1 | (bits_[i + j] ? 1 : 0));
            if (zeros >= 2 && byte <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
    }

private:
    std::vector<bool> bits_;
};

constexpr size_t kNoiseBytes = 1900;

std::vector<uint8_t> craftedH264(const CraftedSpec &spec) {
    std::vector<uint8_t> out;
    BitWriter sps;  // baseline, level 5.1, POC type 2, one reference
    sps.bits(8, 66);
    sps.bits(8, 0);
    sps.bits(8, 51);
    sps.ue(0);
    sps.ue(0);
    sps.ue(2);
    sps.ue(1);
    sps.flag(false);
    sps.ue(static_cast<uint32_t>(spec.width / 16 - 1));
    sps.ue(static_cast<uint32_t>(spec.height / 16 - 1));
    sps.flag(true);  // frames only
    sps.flag(true);
    sps.flag(false);  // no cropping
    sps.flag(false);  // no VUI
    sps.trailing();
    sps.appendUnit(out, {0x67});
    BitWriter pps;
    pps.ue(0);
    pps.ue(0);
    pps.bits(2, 0);
    pps.ue(0);
    pps.ue(0);
    pps.ue(0);
    pps.bits(3, 0);
    pps.se(0);
    pps.se(0);
    pps.se(0);
    pps.bits(3, 4);  // deblocking control present
    pps.trailing();
    pps.appendUnit(out, {0x68});
    BitWriter idr;
    idr.ue(0);
    idr.ue(7);  // I
    idr.ue(0);
    idr.bits(4, 0);  // frame_num
    idr.ue(0);
    idr.bits(2, 0);  // reference marking
    idr.se(0);
    idr.ue(1);  // no deblocking
    idr.noise(kNoiseBytes);
    idr.trailing();
    idr.appendUnit(out, {0x65});
    return out;
}

void profileTierLevel(BitWriter &w) {
    w.bits(8, 1);  // Main
    w.bits(32, 0x60000000u);
    w.bits(4, 9);  // progressive, frame only
    w.bits(32, 0);
    w.bits(12, 0);
    w.bits(8, 153);  // level 5.1
}

std::vector<uint8_t> craftedH265(const CraftedSpec &spec) {
    const bool rice = spec.riceAndWavefronts;
    std::vector<uint8_t> out;
    BitWriter vps;
    vps.bits(4, 0);
    vps.bits(2, 3);
    vps.bits(6, 0);
    vps.bits(3, 0);
    vps.flag(true);
    vps.bits(16, 0xffff);
    profileTierLevel(vps);
    vps.flag(true);
    vps.ue(4);
    vps.ue(0);
    vps.ue(0);
    vps.bits(6, 0);
    vps.ue(0);
    vps.bits(2, 0);
    vps.trailing();
    vps.appendUnit(out, {0x40, 0x01});
    BitWriter sps;
    sps.bits(4, 0);
    sps.bits(3, 0);
    sps.flag(true);
    profileTierLevel(sps);
    sps.ue(0);
    sps.ue(1);  // 4:2:0
    sps.ue(static_cast<uint32_t>(spec.width));
    sps.ue(static_cast<uint32_t>(spec.height));
    sps.flag(false);
    sps.ue(0);  // 8 bits
    sps.ue(0);
    sps.ue(4);
    sps.flag(true);
    sps.ue(4);
    sps.ue(0);
    sps.ue(0);
    for (uint32_t size : {0u, 3u, 0u, 3u, 0u, 0u})  // 8x8 to 64x64 blocks
        sps.ue(size);
    sps.bits(4, 0);  // no scaling lists, AMP, SAO, PCM
    sps.ue(0);       // no short-term sets
    sps.bits(4, 0);  // no long-term, TMVP, smoothing, VUI
    sps.flag(rice);  // extensions
    if (rice) {
        sps.flag(true);  // range extension
        sps.bits(7, 0);
        sps.bits(9, 2);  // persistent Rice adaptation only
    }
    sps.trailing();
    sps.appendUnit(out, {0x42, 0x01});
    BitWriter pps;
    pps.ue(0);
    pps.ue(0);
    pps.bits(7, 0);
    pps.ue(0);
    pps.ue(0);
    pps.se(0);
    pps.bits(3, 0);
    pps.se(0);
    pps.se(0);
    pps.bits(5, 0);
    pps.flag(rice);  // wavefronts
    pps.bits(4, 0);
    pps.ue(0);
    pps.bits(2, 0);
    pps.trailing();
    pps.appendUnit(out, {0x44, 0x01});
    BitWriter idr;  // IDR_W_RADL
    idr.flag(true);
    idr.flag(false);
    idr.ue(0);
    idr.ue(2);  // I
    idr.se(0);
    if (rice)
        idr.ue(0);  // no entry points: one substream over every row
    idr.trailing();
    idr.noise(kNoiseBytes);
    idr.appendUnit(out, {0x26, 0x01});
    return out;
}

}  // namespace

std::vector<uint8_t> craftedKeyFrame(const CraftedSpec &spec) {
    return spec.coder == RY_CODER_H265 ? craftedH265(spec) : craftedH264(spec);
}

}  // namespace rytest
