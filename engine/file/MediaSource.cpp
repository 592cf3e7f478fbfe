/*
 * Reads a media file through libavformat and hands out its H.264 or H.265 access units as Annex B
 * data, and on request one audio stream's packets. open picks the video stream and sets up a
 * bitstream filter; next sends video packets into the filter and lets fill take the results out,
 * while takeAudio turns a sound packet into a unit directly. The single packet in av_ serves these
 * steps in turn, so it is unreferenced before it is filled again. enableAudio belongs before the
 * first next, since sound passed until then is discarded.
 */
#include "engine/file/MediaSource.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "VEDAVizozuDefs.h"
#include "codec/AnnexB.h"
#include "codec/AudioCoders.h"
#include "engine/audio/AdtsMuxer.h"
#include "engine/log/EngineLog.h"
#include "engine/system/NativeFile.h"

namespace viz {
namespace {

// The average rate is preferred, then r_frame_rate, then 25. 30000/1001 is 29.97 and becomes 30; a
// rate of 0.4 rounds to 0 and one of 300 is beyond 240, so both become 25.
int32_t wholeFrameRate(const AVStream *stream) {
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 25;
    const double fps = std::round(av_q2d(rate));
    return (fps < 1 || fps > 240) ? 25 : static_cast<int32_t>(fps);
}

int32_t refuseFile(int32_t status, const char *caller, const std::string &path, const char *why) {
    return refuse(status, caller, "%s: %s", path.c_str(), why);
}

// Reads enough of the file to know its streams. The decoders it opens for
// that get the engine's picture bound: a picture beyond it is not decoded
// (its size comes from the parser all the same).
bool findStreamInfo(AVFormatContext *format) {
    // avformat_find_stream_info expects one dictionary for each stream known at the call, in
    // stream order.
    std::vector<AVDictionary *> options(format->nb_streams, nullptr);
    for (AVDictionary *&option : options) {
        av_dict_set_int(&option, "max_pixels", decoderPixelLimit(), 0);
    }
    const bool found = avformat_find_stream_info(format, options.data()) >= 0;
    // The call leaves the options it did not use in the dictionaries, so they are freed whether it
    // succeeded or not.
    for (AVDictionary *&option : options) {
        av_dict_free(&option);
    }
    return found;
}

}  // namespace

// Owns the libav objects of one open file. A stream index of -1 matches no packet, so audio
// packets are not taken until enableAudio sets audioStream.
struct MediaSource::Av {
    AVFormatContext *format = nullptr;
    AVBSFContext *filter = nullptr;
    AVPacket *packet = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1000};
    bool filterEnded = false;
    int audioStream = -1;
    AVRational audioTimeBase{1, 1000};
    std::unique_ptr<AdtsMuxer> adts;  // AAC only

    // These free functions accept a null object, so the early returns of open can drop a
    // half-built source without cleaning up themselves.
    ~Av() {
        av_packet_free(&packet);
        av_bsf_free(&filter);
        avformat_close_input(&format);
    }
};

// INT64_MIN in start_ stands for a start not known yet: open sets it from the stream's header, or
// else fill takes the first timestamp it meets.
MediaSource::MediaSource() : av_(std::make_unique<Av>()), start_(INT64_MIN) {}
MediaSource::~MediaSource() = default;

std::unique_ptr<MediaSource> MediaSource::open(const std::string &path, const char *caller,
                                               int32_t &status, int32_t rawCoder) {
    int64_t size = 0;
    const native::FileKind kind = native::fileKind(path, size);
    if (kind == native::FileKind::Missing || kind == native::FileKind::Unreadable) {
        status = kind == native::FileKind::Unreadable
                     ? refuseFile(RY_E_IO, caller, path, "cannot be read")
                     : refuseFile(RY_E_FILE_NOT_FOUND, caller, path, "no such file");
        return nullptr;
    }
    if (kind != native::FileKind::Regular) {
        status = refuseFile(RY_E_FILE_NOT_MEDIA, caller, path, "not a regular file");
        return nullptr;
    }
    if (size == 0) {
        status = refuseFile(RY_E_FILE_NOT_MEDIA, caller, path, "empty file");
        return nullptr;
    }
    std::unique_ptr<MediaSource> source(new (std::nothrow) MediaSource());
    if (!source || !(source->av_->packet = av_packet_alloc())) {
        status = RY_E_NO_MEMORY;
        return nullptr;
    }
    Av &av = *source->av_;
    int rc = avformat_open_input(&av.format, path.c_str(), nullptr, nullptr);
    // A failed avformat_open_input leaves av.format null, so the second attempt begins with a
    // fresh context.
    if (rc < 0 && rawCoder != 0) {
        // Raw Annex B data libavformat did not recognise: read it as the
        // coder the caller names.
        const AVInputFormat *raw =
            av_find_input_format(rawCoder == RY_CODER_H265 ? "hevc" : "h264");
        rc = avformat_open_input(&av.format, path.c_str(), raw, nullptr);
    }
    if (rc == AVERROR(EACCES)) {
        status = refuseFile(RY_E_IO, caller, path, "cannot be read");
        return nullptr;
    }
    if (rc < 0) {
        status = refuseFile(RY_E_FILE_NOT_MEDIA, caller, path, "not a media file");
        return nullptr;
    }
    // The text-art demuxer takes any text file as a picture; a text file is not media.
    if (std::string(av.format->iformat->name) == "tty" || !findStreamInfo(av.format)) {
        status = refuseFile(RY_E_FILE_NOT_MEDIA, caller, path, "not a media file");
        return nullptr;
    }
    // This only tells a file without video from one with an unsupported coder, and names that
    // coder in the message. The stream that is read is chosen below.
    const int best = av_find_best_stream(av.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0) {
        status = refuseFile(RY_E_FILE_NO_VIDEO, caller, path, "no video stream");
        return nullptr;
    }
    // The first H.264 or H.265 stream wins, even when libavformat thinks another one best: with
    // MJPEG in stream 0 and H.264 in stream 1, chosen is 1.
    int chosen = -1;
    for (unsigned i = 0; i < av.format->nb_streams && chosen < 0; ++i) {
        const AVCodecParameters *par = av.format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
            (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC)) {
            chosen = static_cast<int>(i);
        }
    }
    if (chosen < 0) {
        const std::string why = std::string("video coder ") +
                                avcodec_get_name(av.format->streams[best]->codecpar->codec_id) +
                                ", not H.264 or H.265";
        status = refuseFile(RY_E_FILE_NO_VIDEO, caller, path, why.c_str());
        return nullptr;
    }
    av.stream = chosen;
    // Every other stream is dropped by the demuxer itself.
    for (unsigned i = 0; i < av.format->nb_streams; ++i) {
        // This covers the audio streams too; enableAudio takes the mark off the one it chooses.
        if (static_cast<int>(i) != chosen)
            av.format->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream *stream = av.format->streams[chosen];
    const PictureFormat headers{stream->codecpar->width, stream->codecpar->height,
                                stream->codecpar->format};
    if (!pictureFits(headers)) {
        const std::string why = "a picture of " + std::to_string(headers.width) + "x" +
                                std::to_string(headers.height) + ", beyond the size bound";
        status = refuseFile(RY_E_PICTURE_TOO_LARGE, caller, path, why.c_str());
        return nullptr;
    }
    const bool hevc = stream->codecpar->codec_id == AV_CODEC_ID_HEVC;
    source->coder_ = hevc ? RY_CODER_H265 : RY_CODER_H264;
    source->frameRate_ = wholeFrameRate(stream);
    // The raw Annex B demuxers give no timestamps of their own.
    const std::string formatName = av.format->iformat->name;
    // For a counted file fill leaves the timestamps at 0, and the user of the source works them
    // out from the number of pictures decoded.
    source->counted_ = formatName == "h264" || formatName == "hevc";
    av.timeBase = stream->time_base;
    if (stream->start_time != AV_NOPTS_VALUE)
        source->start_ = stream->start_time;

    const AVBitStreamFilter *bsf =
        av_bsf_get_by_name(hevc ? "hevc_mp4toannexb" : "h264_mp4toannexb");
    // The filter turns the length-prefixed units of MP4-like files into start codes and puts the
    // parameter sets into the stream; data that is Annex B already passes through. Its input
    // parameters and time base have to be set before av_bsf_init reads them.
    if (bsf == nullptr || av_bsf_alloc(bsf, &av.filter) < 0 ||
        avcodec_parameters_copy(av.filter->par_in, stream->codecpar) < 0) {
        status = RY_E_NO_MEMORY;
        return nullptr;
    }
    av.filter->time_base_in = stream->time_base;
    if (av_bsf_init(av.filter) < 0) {
        status = refuseFile(RY_E_FILE_NOT_MEDIA, caller, path, "unusable video headers");
        return nullptr;
    }
    source->probe_.reset(new (std::nothrow) FormatProbe(rycodec::codingOf(source->coder_)));
    if (!source->probe_) {
        status = RY_E_NO_MEMORY;
        return nullptr;
    }
    status = RY_OK;
    return source;
}

bool MediaSource::fill(Unit &unit) {
    AVPacket *packet = av_->packet;
    // False means that the filter wants more input or has come to its end; next tells the two
    // apart by ended_.
    if (av_bsf_receive_packet(av_->filter, packet) < 0)
        return false;
    unit.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    unit.format = PictureFormat{};
    const rycodec::Coding coding = rycodec::codingOf(coder_);
    // Parameter sets can also come with a unit not flagged as a key frame, and may change the
    // picture size. Other units keep an empty format, which spares them the probe.
    if (unit.keyFrame ||
        rycodec::scanAccessUnit(coding, packet->data, static_cast<size_t>(packet->size))
                .parameterSets != 0) {
        unit.format = probe_->read(packet->data, static_cast<size_t>(packet->size));
    }
    // The unit takes its share of the data before the packet is unreferenced below.
    unit.frame.share(*packet);
    unit.data.clear();
    unit.timestamp = 0;
    if (!counted_) {
        // Some files give only decoding times; these then stand in for the presentation time.
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (start_ == INT64_MIN && pts != AV_NOPTS_VALUE)
            start_ = pts;
        if (pts != AV_NOPTS_VALUE) {
            // In a time base of 1/90000 with start_ 9000, a pts of 189000 is 180000 ticks after
            // the start, so 2000 ms. A picture stamped before the start is clamped to 0 instead of
            // wrapping to a huge unsigned value.
            const int64_t ms = av_rescale_q(pts - start_, av_->timeBase, AVRational{1, 1000});
            unit.timestamp = static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, UINT32_MAX));
        }
    }
    av_packet_unref(packet);
    return true;
}

uint16_t MediaSource::enableAudio() {
    // Sound is placed by timestamps against the pictures, which a counted file lacks. A second
    // call returns the coder already chosen.
    if (counted_ || audioCoder_ != 0)
        return audioCoder_;
    for (unsigned i = 0; i < av_->format->nb_streams; ++i) {
        AVStream *stream = av_->format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const rycodec::AudioCoder *found = rycodec::audioCoderOfStream(*stream->codecpar);
        const uint16_t coder = found != nullptr ? found->number : 0;
        if (coder == 0)
            continue;
        // An AAC stream for which no muxer can be made is passed over, and the search goes on with
        // the next stream.
        if (coder == RY_AUDIO_CODER_AAC && !(av_->adts = AdtsMuxer::create(*stream->codecpar)))
            continue;
        // Undoes the AVDISCARD_ALL set in open, without which the demuxer would give no packets of
        // this stream.
        stream->discard = AVDISCARD_DEFAULT;
        av_->audioStream = static_cast<int>(i);
        av_->audioTimeBase = stream->time_base;
        audioCoder_ = coder;
        break;
    }
    return audioCoder_;
}

// An audio packet of the enabled stream into `unit`; false to skip it
// (before the pictures' start, without a timestamp, or not wrappable).
bool MediaSource::takeAudio(Unit &unit) {
    AVPacket *packet = av_->packet;
    unit.frame = SharedBytes();
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // With no start known there is nothing to measure the sound against, so packets ahead of the
    // first stamped picture are skipped.
    if (pts == AV_NOPTS_VALUE || start_ == INT64_MIN)
        return false;
    // The two streams have time bases of their own, so both times become milliseconds before they
    // are subtracted: pts 96000 at 1/48000 is 2000 ms, a start of 9000 at 1/90000 is 100 ms, and
    // the packet stands at 1900 ms.
    const int64_t ms = av_rescale_q(pts, av_->audioTimeBase, AVRational{1, 1000}) -
                       av_rescale_q(start_, av_->timeBase, AVRational{1, 1000});
    // Earlier sound is dropped, not clamped to 0 as a picture is, or several packets would pile up
    // on the first picture.
    if (ms < 0)
        return false;
    if (av_->adts) {
        if (!av_->adts->wrap(*packet, unit.data))
            return false;
    } else {
        unit.data.assign(packet->data, packet->data + packet->size);
    }
    unit.timestamp = static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX));
    unit.keyFrame = false;
    unit.audioCoder = audioCoder_;
    return true;
}

int MediaSource::next(Unit &unit) {
    unit.audioCoder = 0;
    for (;;) {
        // The filter is emptied before more is read: one packet may give several results, and it
        // can refuse a new packet while it still holds output.
        if (fill(unit)) {
            if (unit.frame.empty())
                continue;
            return 1;
        }
        // Reached with the filter empty, so after the end nothing is left to hand out, and further
        // calls return 0 again.
        if (ended_)
            return 0;
        AVPacket *packet = av_->packet;
        const int rc = av_read_frame(av_->format, packet);
        if (rc < 0) {
            // The end, or a file cut short: what was read plays.
            ended_ = true;
            // A null packet tells the filter that the input is over; the next rounds of the loop
            // then fetch what it still held.
            av_bsf_send_packet(av_->filter, nullptr);
            continue;
        }
        if (packet->stream_index == av_->audioStream && packet->size > 0) {
            const bool taken = takeAudio(unit);
            // Unreferenced whether it was taken or not, as takeAudio puts the bytes into unit.data
            // and leaves the packet alone.
            av_packet_unref(packet);
            if (taken)
                return 1;
            continue;
        }
        if (packet->stream_index != av_->stream || packet->size <= 0) {
            av_packet_unref(packet);
            continue;
        }
        // On success the filter takes over the packet's reference and leaves the packet blank; on
        // failure the reference stays here and has to be dropped before the next read.
        if (av_bsf_send_packet(av_->filter, packet) < 0) {
            av_packet_unref(packet);  // a damaged unit: the decoder waits for a key frame
        }
    }
}

}  // namespace viz
