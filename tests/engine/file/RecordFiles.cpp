/*
 * Makes test recordings by running the ffmpeg command, and decodes files through libavformat and
 * libavcodec to give reference timestamps and pixels. The readers share one loop, decodeFile,
 * which hands each decoded picture to a callback whose return value decides whether decoding goes
 * on. That loop reuses a single frame, so a callback that keeps a picture copies it to RGB first.
 * Failures to open a file or encode one arrive as std::runtime_error, except in readImage, which
 * answers them with an empty picture.
 */
#include "RecordFiles.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace rytest {
namespace {

// The FFmpeg free functions take the address of a pointer and null it. Here they null the by-value
// parameter, which is enough because unique_ptr drops its own copy.
template <class T, void (*Free)(T **)>
struct Freer {
    void operator()(T *p) const { Free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, Freer<AVFormatContext, avformat_close_input>>;
using CodecPtr = std::unique_ptr<AVCodecContext, Freer<AVCodecContext, avcodec_free_context>>;
using PacketPtr = std::unique_ptr<AVPacket, Freer<AVPacket, av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, Freer<AVFrame, av_frame_free>>;

// Decodes the first video stream; `visit` gets each picture in output order
// with its timestamp in ms from the start and returns false to stop.
void decodeFile(const std::string &path, int frameRate,
                const std::function<bool(const AVFrame &, uint32_t)> &visit) {
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    // Ownership passes here, so each later throw closes the input while unwinding.
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        throw std::runtime_error("no stream info in " + path);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        throw std::runtime_error("no video in " + path);
    const AVStream *stream = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecPtr context(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("no decoder for " + path);
    const std::string formatName = format->iformat->name;
    const bool counted = formatName == "h264" || formatName == "hevc";
    int64_t start = stream->start_time;
    uint32_t count = 0;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool more = true;
    auto receive = [&]() {
        // A negative result means that the decoder wants more input, has ended or has failed; each
        // ends this round. Testing `more` first keeps a stopped visit from being called again.
        while (more && avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            // Integer division rounds down: at 30 frames per second picture 1 is at 1000 / 30 = 33
            // ms, at 25 it is at 40 ms. frameRate must not be zero, even for files that carry
            // timestamps, since this is computed before the choice.
            uint32_t ms = count * 1000u / static_cast<uint32_t>(frameRate);
            if (!counted) {
                const int64_t ts = frame->best_effort_timestamp;
                // Without a declared stream start, the first decoded picture becomes time zero.
                if (start == AV_NOPTS_VALUE)
                    start = ts;
                // With a time base of 1/90000, a distance of 3600 ticks becomes 40 ms. A picture
                // before the start is clamped to 0, since a negative value would wrap to a huge
                // unsigned one.
                ms = static_cast<uint32_t>(
                    std::max<int64_t>(0, av_rescale_q(ts - start, stream->time_base, {1, 1000})));
            }
            ++count;
            more = visit(*frame, ms);
            av_frame_unref(frame.get());
        }
    };
    while (more && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        receive();
    }
    // The null packet starts draining, which releases pictures the decoder still holds for
    // reordering. Without it the last pictures of a file with B-frames could be lost.
    avcodec_send_packet(context.get(), nullptr);
    receive();
}

RgbPicture toRgb(const AVFrame &frame) {
    RgbPicture picture;
    picture.width = frame.width;
    picture.height = frame.height;
    // The cast comes first so that the product is computed in size_t rather than int. Rows are
    // packed with no padding, matching the stride of width * 3 below.
    picture.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    SwsContext *scale = sws_getContext(
        frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t *planes[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame.width * 3, 0, 0, 0};
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(scale);
    return picture;
}

}  // namespace

// makeRecordFile names no format for Mp4, Mov, Mkv and Ts, so ffmpeg picks the container from this
// suffix in the path.
std::string suffixOf(const FileSpec &spec) {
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
    case Container::Raw:
        return spec.coder == RY_CODER_H265 ? ".h265" : ".h264";
    }
    return "";
}

void makeRecordFile(const FileSpec &spec, const std::string &path) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size="
        << spec.width << 'x' << spec.height << ":rate=" << spec.frameRate;
    const bool audio = spec.audio && spec.container != Container::Raw;
    if (audio)
        cmd << " -f lavfi -i sine=frequency=440:sample_rate=48000";
    // The generated sources have no end of their own; the frame count bounds the video, and
    // -shortest then ends the audio with it.
    cmd << " -frames:v " << spec.frames << " -pix_fmt yuv420p -preset veryfast";
    if (spec.coder == RY_CODER_H265) {
        // Equal keyint and min-keyint with scene cuts off keep key frames at a fixed distance: 30
        // frames with a gop of 10 have them at 0, 10 and 20.
        cmd << " -c:v libx265 -tag:v hvc1 -x265-params log-level=error:bframes=" << spec.bframes
            << ":keyint=" << spec.gop << ":min-keyint=" << spec.gop << ":scenecut=0";
    } else {
        cmd << " -c:v libx264 -bf " << spec.bframes << " -g " << spec.gop << " -sc_threshold 0";
    }
    if (audio)
        cmd << " -c:a aac -shortest";
    switch (spec.container) {
    case Container::FragmentedMp4:
        cmd << " -movflags +frag_keyframe+empty_moov+default_base_moof -f mp4";
        break;
    case Container::Raw:
        cmd << " -f " << (spec.coder == RY_CODER_H265 ? "hevc" : "h264");
        break;
    default:
        break;
    }
    cmd << " '" << path << "'";
    if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("encoding failed: " + cmd.str());
}

std::vector<uint32_t> plainDecodeTimestamps(const std::string &path, int frameRate) {
    std::vector<uint32_t> stamps;
    decodeFile(path, frameRate, [&](const AVFrame &, uint32_t ms) {
        stamps.push_back(ms);
        return true;
    });
    return stamps;
}

// With pictures at 0, 40, 80 and 120 ms, an offset of 100 skips three and returns the one at 120.
RgbPicture plainDecodePicture(const std::string &path, uint32_t offsetMs, int frameRate) {
    RgbPicture picture;
    decodeFile(path, frameRate, [&](const AVFrame &frame, uint32_t ms) {
        if (ms < offsetMs)
            return true;
        picture = toRgb(frame);
        return false;
    });
    return picture;
}

// The rate of 25 has no effect on the result, because the callback ignores the time and stops at
// the first picture.
RgbPicture readImage(const std::string &path) {
    RgbPicture picture;
    try {
        decodeFile(path, 25, [&](const AVFrame &frame, uint32_t) {
            picture = toRgb(frame);
            return false;
        });
    } catch (const std::runtime_error &) {
        return {};
    }
    return picture;
}

// Two empty pictures also give -1, which avoids dividing by zero. Bytes 10, 20, 30 against 12, 20,
// 26 give (2 + 0 + 4) / 3 = 2.
double meanDifference(const RgbPicture &a, const RgbPicture &b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

}  // namespace rytest
