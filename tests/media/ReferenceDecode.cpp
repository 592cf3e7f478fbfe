/*
 * Decodes test media with libavcodec alone, so that tests have pictures, sizes and timestamps to
 * compare against. Work on files goes through decodeFile, which demuxes, decodes and hands each
 * picture to a visitor that can end the run early; the functions taking a path differ mainly in
 * their visitor. decodeDirectly skips the container and feeds ready-made frames to a decoder,
 * using the packet timestamp to carry each frame's index through reordering. Both routes finish by
 * sending a null packet, because a decoder may still hold pictures when its input ends.
 */
#include "ReferenceDecode.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>

#include "codec/VideoCoders.h"
}

namespace rytest {
namespace {

// Turns a libav free function, which takes a pointer to the pointer, into a deleter for
// unique_ptr. Free clears only the local copy p, which is enough because the unique_ptr is giving
// up its own pointer anyway.
template <class T, void (*Free)(T **)>
struct Freer {
    void operator()(T *p) const { Free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, Freer<AVFormatContext, avformat_close_input>>;
using CodecPtr = std::unique_ptr<AVCodecContext, Freer<AVCodecContext, avcodec_free_context>>;
using PacketPtr = std::unique_ptr<AVPacket, Freer<AVPacket, av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, Freer<AVFrame, av_frame_free>>;

// Decodes the file's first video stream; `visit` gets each picture in output
// order with its timestamp in ms from the start and returns false to stop.
void decodeFile(const std::string &path, int frameRate,
                const std::function<bool(const AVFrame &, uint32_t)> &visit) {
    // A plain pointer receives the context because avformat_open_input cleans up after itself when
    // it fails; FormatPtr takes ownership only once the open has succeeded.
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        throw std::runtime_error("no stream info in " + path);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        throw std::runtime_error("no video in " + path);
    const AVStream *stream = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        throw std::runtime_error("no decoder for " + path);
    CodecPtr context(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("no decoder for " + path);
    const std::string formatName = format->iformat->name;
    // These are the names of libavformat's demuxers for raw Annex B streams. For them the time is
    // computed from the number of pictures already output, not read from the frame.
    const bool counted = formatName == "h264" || formatName == "hevc";
    int64_t start = stream->start_time;
    uint32_t count = 0;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool more = true;
    auto receive = [&]() {
        while (more && avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            // Whole milliseconds, rounded down: at 25 frames a second picture 3 gets 3 * 1000 / 25
            // = 120, at 30 picture 1 gets 33. frameRate must not be zero, even for a file with
            // timestamps, as the division runs first.
            uint32_t ms = count * 1000u / static_cast<uint32_t>(frameRate);
            if (!counted) {
                const int64_t ts = frame->best_effort_timestamp;
                // When the stream names no start time, the first picture output becomes time zero
                // for the rest.
                if (start == AV_NOPTS_VALUE)
                    start = ts;
                // Converts from the stream's time base to milliseconds: with a base of 1/90000, a
                // distance of 3600 becomes 40. A picture before the start is clamped to 0, since
                // the unsigned result can't hold a negative time.
                ms = static_cast<uint32_t>(
                    std::max<int64_t>(0, av_rescale_q(ts - start, stream->time_base, {1, 1000})));
            }
            ++count;
            // A false answer ends this loop, the reading loop and the final drain together, so the
            // visitor isn't called again.
            more = visit(*frame, ms);
            av_frame_unref(frame.get());
        }
    };
    while (more && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(context.get(), packet.get());
        // av_read_frame hands over a reference with each packet, so packets of other streams must
        // be released here too.
        av_packet_unref(packet.get());
        // Emptying the decoder after each packet leaves it ready to accept the next one.
        receive();
    }
    // The null packet starts draining: pictures held back for reordering come out in the receive
    // below, unless the visitor has already stopped.
    avcodec_send_packet(context.get(), nullptr);
    receive();
}

// Changes only the pixel format, not the size. Rows are packed at three bytes a pixel without
// padding, so a 320x240 picture takes 230400 bytes.
RgbPicture toRgb(const AVFrame &frame) {
    RgbPicture picture;
    picture.width = frame.width;
    picture.height = frame.height;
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

DirectPictures decodeDirectly(const std::vector<MediaFrame> &frames, int coder,
                              const DirectOptions &options) {
    const AVCodec *codec = avcodec_find_decoder(rycodec::videoCodecOf(coder));
    CodecPtr context(avcodec_alloc_context3(codec));
    context->thread_count = 1;
    // Has to be set before the decoder is opened and sees any data; it is the reorder depth to
    // start from.
    context->has_b_frames = options.reorder;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("no decoder");
    PacketPtr packet(av_packet_alloc());
    FramePtr picture(av_frame_alloc());
    DirectPictures pictures;
    std::vector<uint8_t> buffer;
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            // A rejected picture adds to neither list, so hashes and units stay the same length
            // and entry i of both describes the same picture.
            if (picture->decode_error_flags == 0 && !(picture->flags & AV_FRAME_FLAG_CORRUPT)) {
                const auto format = static_cast<AVPixelFormat>(picture->format);
                // Alignment 1 means rows without padding, so the hash doesn't depend on the
                // decoder's line sizes. A 320x240 yuv420p picture gives 115200 bytes.
                const int size =
                    av_image_get_buffer_size(format, picture->width, picture->height, 1);
                buffer.resize(static_cast<size_t>(size));
                av_image_copy_to_buffer(buffer.data(), size, picture->data, picture->linesize,
                                        format, picture->width, picture->height, 1);
                pictures.hashes.push_back(md5Hex(buffer.data(), buffer.size()));
                // The decoder returns the pts of the packet that held the picture, which the
                // feeding loop set to the frame's index.
                pictures.units.push_back(static_cast<size_t>(picture->pts));
            }
            av_frame_unref(picture.get());
        }
    };
    if (options.primer) {
        // The packet only points at the caller's bytes and owns no buffer, so freeing it leaves
        // them alone. The cast is needed because AVPacket's data pointer isn't const.
        packet->data = const_cast<uint8_t *>(options.primer->data.data());
        packet->size = static_cast<int>(options.primer->data.size());
        avcodec_send_packet(context.get(), packet.get());
        // Flushing before any receive also drops the primer's picture, so it reaches neither list.
        avcodec_flush_buffers(context.get());  // keeps the parameter sets
    }
    // The default count of SIZE_MAX leaves frames.size() as the only limit.
    for (size_t i = 0; i < options.count && i < frames.size(); ++i) {
        packet->data = const_cast<uint8_t *>(frames[i].data.data());
        packet->size = static_cast<int>(frames[i].data.size());
        packet->pts = static_cast<int64_t>(i);
        avcodec_send_packet(context.get(), packet.get());
        receive();
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
    return pictures;
}

std::vector<int> directOrder(const std::vector<MediaFrame> &frames, int coder, size_t count,
                             const MediaFrame *primer, int reorder) {
    // Frames sent as I, P, B, with the B picture shown between the other two, give 0, 2, 1.
    const DirectPictures pictures = decodeDirectly(frames, coder, {count, primer, reorder});
    return std::vector<int>(pictures.units.begin(), pictures.units.end());
}

// Stops at the first picture. The rate of 25 affects only the timestamp, which the visitor
// ignores. width and height keep their old values when nothing decodes.
bool decodedSize(const std::string &path, int &width, int &height) {
    bool got = false;
    try {
        decodeFile(path, 25, [&](const AVFrame &frame, uint32_t) {
            width = frame.width;
            height = frame.height;
            got = true;
            return false;
        });
    } catch (const std::runtime_error &) {
        return false;
    }
    return got;
}

// Decodes the whole file, as the visitor always asks for more. Unlike decodedSize and readImage,
// it lets decodeFile's exceptions reach the caller.
std::vector<uint32_t> plainDecodeTimestamps(const std::string &path, int frameRate) {
    std::vector<uint32_t> stamps;
    decodeFile(path, frameRate, [&](const AVFrame &, uint32_t ms) {
        stamps.push_back(ms);
        return true;
    });
    return stamps;
}

// Decodes from the start without seeking and converts only the match. In a raw file at 25 frames a
// second, an offset of 100 passes over the picture at 80 and returns the one at 120.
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

// A file that can't be opened or decoded gives an empty picture instead of an exception, which
// meanDifference answers with -1.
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

// The result runs from 0 for equal pictures to 255. Bytes 10, 20, 30 against 12, 20, 27 give (2 +
// 0 + 3) / 3, about 1.67. Two empty pictures also give -1, which keeps the division away from
// zero.
double meanDifference(const RgbPicture &a, const RgbPicture &b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

}  // namespace rytest
