/*
 * Reads a media file or stream through FFmpeg and hands out H.264 or H.265 frames, and optionally
 * audio, with millisecond timestamps counted from the video's start. Open prepares the demuxer,
 * the Annex B filter and the parameter sets; after that the caller repeats Next until it returns 0
 * or -1. Next draws on Read, which moves packets from the demuxer through the filter into Fill, or
 * straight into FillAudio. Frames without timestamps wait in waiting_ until order_ knows their
 * place. All steps share a single AVPacket, so each must release it before the next read.
 */
#include "StreamReader.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "RYDisplay.h"
#include "codec/VideoCoders.h"

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Prefers the average rate, then r_frame_rate, then 25; 30000/1001 rounds to 30. The result is
// always 1 to 240, which Fill and Next rely on when they divide by it.
int WholeFrameRate(const AVStream *stream) {
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 25;
    const double fps = std::round(av_q2d(rate));
    return fps < 1 || fps > 240 ? 25 : static_cast<int>(fps);
}

}  // namespace

struct StreamReader::Av {
    AVFormatContext *format = nullptr;
    // Reads the picture order count of frames without timestamps.
    AVCodecParserContext *parser = nullptr;
    AVCodecContext *parserContext = nullptr;
    AVBSFContext *filter = nullptr;
    AVPacket *packet = nullptr;
    int streamIndex = -1;
    AVRational timeBase{1, 1000};

    // The FFmpeg free functions accept null, so this also cleans up a reader whose Open failed
    // halfway.
    ~Av() {
        av_parser_close(parser);
        avcodec_free_context(&parserContext);
        av_packet_free(&packet);
        av_bsf_free(&filter);
        avformat_close_input(&format);
    }
};

StreamReader::StreamReader() : av_(std::make_unique<Av>()) {}
StreamReader::~StreamReader() = default;

std::unique_ptr<StreamReader> StreamReader::Open(const std::string &path, std::string &error,
                                                 bool audio, const char *formats) {
    std::unique_ptr<StreamReader> reader(new StreamReader());
    Av &av = *reader->av_;
    AVDictionary *options = nullptr;
    // Limits the demuxers FFmpeg may choose from; null leaves them all available.
    if (formats)
        av_dict_set(&options, "format_whitelist", formats, 0);
    int rc = avformat_open_input(&av.format, path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, which is still ours
    // to free, also after a failure.
    av_dict_free(&options);
    if (rc < 0) {
        error = rc == AVERROR_INVALIDDATA ? "not a media file" : AvError(rc);
        return nullptr;
    }
    // Reads ahead for what a container header may lack, such as the picture size of a raw file;
    // the checks below depend on it.
    rc = avformat_find_stream_info(av.format, nullptr);
    if (rc < 0) {
        error = rc == AVERROR_INVALIDDATA ? "not a media file"
                                          : "cannot read the stream: " + AvError(rc);
        return nullptr;
    }
    rc = av_find_best_stream(av.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (rc < 0) {
        error = "no video stream";
        return nullptr;
    }
    av.streamIndex = rc;
    const AVStream *stream = av.format->streams[rc];
    const AVCodecParameters *par = stream->codecpar;

    StreamInfo &info = reader->info_;
    const char *filterName = nullptr;
    if (par->codec_id == AV_CODEC_ID_H264) {
        info.codec = rycodec::Coding::H264;
        filterName = "h264_mp4toannexb";
    } else if (par->codec_id == AV_CODEC_ID_HEVC) {
        info.codec = rycodec::Coding::H265;
        filterName = "hevc_mp4toannexb";
    } else {
        error = std::string("unsupported video codec '") + avcodec_get_name(par->codec_id) +
                "' (H.264 and H.265 only)";
        return nullptr;
    }
    // The upper bound lets a caller narrow the sizes to uint16_t, as RunRecordOnly does.
    if (par->width <= 0 || par->height <= 0 || par->width > UINT16_MAX ||
        par->height > UINT16_MAX) {
        error = "no usable picture size in the stream";
        return nullptr;
    }
    info.codecName = avcodec_get_name(par->codec_id);
    info.formatName = av.format->iformat->name;
    info.width = par->width;
    info.height = par->height;
    info.frameRate = WholeFrameRate(stream);
    reader->sets_ = rycodec::ParameterSets(info.codec);
    av.timeBase = stream->time_base;
    // When the stream states no start, Fill takes it from the first packet that has a timestamp.
    if (stream->start_time != AV_NOPTS_VALUE)
        reader->startTs_ = stream->start_time;

    // The filters turn length-prefixed (MP4, MKV) units into Annex B and pass
    // Annex B input (raw files, MPEG-TS) through unchanged.
    const AVBitStreamFilter *bsf = av_bsf_get_by_name(filterName);
    if (!bsf || av_bsf_alloc(bsf, &av.filter) < 0 ||
        avcodec_parameters_copy(av.filter->par_in, par) < 0) {
        error = std::string("cannot set up the ") + filterName + " filter";
        return nullptr;
    }
    // The input parameters and time base must be set before av_bsf_init, and par_out is valid only
    // after it.
    av.filter->time_base_in = stream->time_base;
    rc = av_bsf_init(av.filter);
    if (rc < 0) {
        error = std::string("cannot set up the ") + filterName + " filter: " + AvError(rc);
        return nullptr;
    }
    // Parameter sets of the header (Annex B after the filter) serve key
    // frames that carry none of their own.
    const AVCodecParameters *out = av.filter->par_out;
    if (out->extradata && out->extradata_size > 0)
        reader->sets_.learn(out->extradata, static_cast<size_t>(out->extradata_size));

    av.packet = av_packet_alloc();
    if (!av.packet) {
        error = "out of memory";
        return nullptr;
    }
    if (audio && !reader->OpenAudio(error))
        return nullptr;
    return reader;
}

// Restarts reading for another pass. The state is reset only once the seek has succeeded. startTs_
// and the learned parameter sets are kept, so timestamps begin at the same zero again.
bool StreamReader::Rewind(std::string &error) {
    Av &av = *av_;
    const AVStream *stream = av.format->streams[av.streamIndex];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Raw streams and MPEG-TS by byte (a seek by time there lands after the
    // first frame), containers with an index by time.
    const std::string format = av.format->iformat->name;
    const bool byByte = format == "h264" || format == "hevc" || format == "mpegts";
    const int rc = byByte ? av_seek_frame(av.format, -1, 0, AVSEEK_FLAG_BYTE)
                          : av_seek_frame(av.format, av.streamIndex, start, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        error = "cannot go back to the start: " + AvError(rc);
        return false;
    }
    // Also clears the end of stream that Read signalled to the filter, which would otherwise
    // accept no more packets.
    av_bsf_flush(av.filter);
    // PictureOrderCount makes a new parser when needed, so no counts carry over from the previous
    // pass.
    av_parser_close(av.parser);
    av.parser = nullptr;
    avcodec_free_context(&av.parserContext);
    draining_ = false;
    headerSetsSent_ = false;
    frameIndex_ = 0;
    waiting_.clear();
    order_ = PictureOrder();
    readEnded_ = false;
    readError_.clear();
    return true;
}

bool StreamReader::OpenAudio(std::string &error) {
    const int index = av_find_best_stream(av_->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return true;  // no audio: the video plays alone
    const AVCodecParameters *par = av_->format->streams[index]->codecpar;
    info_.audioCodecName = avcodec_get_name(par->codec_id);
    info_.audioCoder = AudioCoderOf(*par);
    // A coder that cannot be fed is not an error: audioCodecName is already set, and the video
    // plays without sound.
    if (info_.audioCoder == 0)
        return true;
    if (info_.audioCoder == RY_AUDIO_CODER_AAC) {
        adts_ = AdtsWrapper::Create(*par, error);
        if (!adts_)
            return false;
    }
    // Set last, once the sound can be fed; before that Read drops audio packets like those of any
    // other unused stream.
    audioIndex_ = index;
    return true;
}

// Takes the packet Read has just fetched, bypassing the video filter, and releases it. False means
// it gave no data, and Read goes on to the next packet.
bool StreamReader::FillAudio(StreamFrame &frame) {
    AVPacket *packet = av_->packet;
    frame.audio = true;
    frame.keyFrame = false;
    frame.counted = false;
    if (adts_) {
        adts_->Wrap(*packet, frame.data);
    } else {
        frame.data.assign(packet->data, packet->data + packet->size);
    }
    const AVStream *stream = av_->format->streams[audioIndex_];
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // On the video's clock: both from the video stream's start.
    const int64_t startMs =
        startTs_ == INT64_MIN ? 0 : av_rescale_q(startTs_, av_->timeBase, AVRational{1, 1000});
    // With video starting at 1000 ms, audio stamped 1500 ms gets 500; audio from before the
    // video's start is clamped to 0.
    const int64_t ms =
        pts == AV_NOPTS_VALUE
            ? 0
            : std::max<int64_t>(
                  0, av_rescale_q(pts, stream->time_base, AVRational{1, 1000}) - startMs);
    frame.timestampMs = static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX));
    frame.decodeMs = ms;
    av_packet_unref(packet);
    return !frame.data.empty();
}

// Turns one filtered packet into a frame. False means that the filter has nothing to give now;
// Read decides from draining_ whether that is the end.
bool StreamReader::Fill(StreamFrame &frame) {
    AVPacket *packet = av_->packet;
    if (av_bsf_receive_packet(av_->filter, packet) < 0)
        return false;
    frame.audio = false;
    frame.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (asStored_) {
        frame.data.clear();
        // As stored, the header's parameter sets go in once, ahead of the first key frame, since a
        // container may keep them outside the packets.
        if (frame.keyFrame && !headerSetsSent_) {
            sets_.appendTo(frame.data);
            headerSetsSent_ = true;
        }
        frame.data.insert(frame.data.end(), packet->data, packet->data + packet->size);
    } else {
        frame.data = BuildAccessUnit(info_.codec, packet->data, static_cast<size_t>(packet->size),
                                     frame.keyFrame, sets_);
    }
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // The smaller of the two is taken because a reordered stream decodes before it shows: pts 80
    // with dts 40 starts at 40, so neither time falls below zero.
    if (startTs_ == INT64_MIN && pts != AV_NOPTS_VALUE)
        startTs_ = packet->dts != AV_NOPTS_VALUE ? std::min(pts, packet->dts) : pts;
    // Real times are clamped to 0 or more, which leaves -1 free to mean "no timestamp".
    auto toMs = [&](int64_t ts) -> int64_t {
        if (ts == AV_NOPTS_VALUE || startTs_ == INT64_MIN)
            return -1;
        return std::max<int64_t>(0,
                                 av_rescale_q(ts - startTs_, av_->timeBase, AVRational{1, 1000}));
    };
    // Raw files carry no timestamps: count frames at the stream's rate.
    const int64_t countedMs = frameIndex_ * 1000 / info_.frameRate;
    int64_t ptsMs = toMs(pts);
    if (ptsMs < 0)
        ptsMs = countedMs;
    frame.timestampMs = static_cast<uint32_t>(std::min<int64_t>(ptsMs, UINT32_MAX));
    frame.decodeMs = packet->dts != AV_NOPTS_VALUE ? toMs(packet->dts) : countedMs;
    // Marks a time that was only counted in decoding order, which Next may replace.
    frame.counted = toMs(pts) < 0;
    ++frameIndex_;
    av_packet_unref(packet);
    return true;
}

// Gives the frame's picture order count, or -1 when there is none to be had, in which case Next
// keeps the time counted by Fill.
int StreamReader::PictureOrderCount(const StreamFrame &frame) {
    Av &av = *av_;
    if (!av.parser) {
        const AVCodecID id = rycodec::codecOf(info_.codec);
        av.parser = av_parser_init(id);
        av.parserContext = avcodec_alloc_context3(nullptr);
        if (!av.parser || !av.parserContext)
            return -1;
        // Each call passes one whole access unit, so the parser need not hold data back to find
        // where a frame ends, and the count read belongs to this frame.
        av.parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    uint8_t *out = nullptr;
    int outSize = 0;
    av_parser_parse2(av.parser, av.parserContext, &out, &outSize, frame.data.data(),
                     static_cast<int>(frame.data.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    return outSize > 0 ? av.parser->output_picture_number : -1;
}

// A raw stream's frames come in decoding order without timestamps; each is
// stamped at its place in presentation order, so that B pictures get the
// times at which they are shown.
int StreamReader::Next(StreamFrame &frame, std::string &error) {
    // Each round hands out the front frame if it is due, else reports the end, else reads one
    // more. The counted frames in waiting_ match the entries in order_ one to one and in the same
    // order, so each Take belongs to the frame just removed.
    for (;;) {
        if (!waiting_.empty() && (!waiting_.front().counted || order_.Ready(readEnded_))) {
            frame = std::move(waiting_.front());
            waiting_.pop_front();
            if (frame.counted) {
                // Place 3 at 25 fps gives 120 ms. Only the presentation time changes; decodeMs
                // keeps the decoding order.
                const int64_t ms = order_.Take() * 1000 / info_.frameRate;
                frame.timestampMs = static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX));
            }
            return 1;
        }
        // Reached only with waiting_ empty, because Ready(true) holds while a counted frame is
        // left. The result repeats on later calls until Rewind.
        if (readEnded_) {
            error = readError_;
            return readError_.empty() ? 0 : -1;
        }
        const int rc = Read(frame, error);
        if (rc <= 0) {
            // The frames read before an error still go out first.
            readEnded_ = true;
            readError_ = rc < 0 ? error : std::string();
            if (rc < 0 && readError_.empty())
                readError_ = "read error";
            continue;
        }
        if (frame.counted && !frame.audio) {
            const int poc = PictureOrderCount(frame);
            if (poc >= 0) {
                order_.Add(poc, frame.keyFrame);
            } else {
                frame.counted = false;  // keeps the count of frames
            }
        }
        // A frame with its final time may skip the queue only when nothing waits; otherwise it
        // would overtake earlier frames.
        if (waiting_.empty() && !frame.counted)
            return 1;
        waiting_.push_back(std::move(frame));
    }
}

int StreamReader::Read(StreamFrame &frame, std::string &error) {
    for (;;) {
        // The filter is emptied before it gets more input, since it refuses a new packet while it
        // still holds output.
        if (Fill(frame)) {
            if (frame.data.empty())
                continue;
            return 1;
        }
        if (draining_)
            return 0;
        AVPacket *packet = av_->packet;
        const int rc = av_read_frame(av_->format, packet);
        if (rc == AVERROR_EOF) {
            draining_ = true;
            // A null packet tells the filter that the input is over. Frames it still holds come
            // out through Fill, and the first failure after that is the end.
            av_bsf_send_packet(av_->filter, nullptr);
            continue;
        }
        if (rc < 0) {
            error = "read error: " + AvError(rc);
            return -1;
        }
        if (packet->stream_index == audioIndex_ && packet->size > 0) {
            if (FillAudio(frame))
                return 1;
            continue;
        }
        if (packet->stream_index != av_->streamIndex || packet->size <= 0) {
            av_packet_unref(packet);
            continue;
        }
        // On success the filter takes over the packet's data; on failure the packet remains ours
        // and must be released.
        const int sent = av_bsf_send_packet(av_->filter, packet);
        if (sent < 0) {
            av_packet_unref(packet);
            error = "corrupt packet: " + AvError(sent);
            return -1;
        }
    }
}
