/*
 * Turns a stream's video and audio frames into one container file. add() holds frames in pending_
 * from the first decodable key frame until headerDue(); writeHeader() then creates the tracks,
 * fixes origin_ and passes the waiting frames to the same writeVideo() and writeAudio() that later
 * frames reach directly. Their packets go through writePacket(), which marks the file complete
 * after each one, so that fail() can cut back to the last whole packet. The first failure stays in
 * status_ and is what later calls return. finish() comes last, for the trailer and the MP4
 * duration.
 */
#include "engine/record/RecordMuxer.h"

#include <algorithm>
#include <cstring>

#include "VEDAVizozuDefs.h"
#include "codec/AnnexB.h"
#include "codec/AudioCoders.h"
#include "codec/VideoCoders.h"
#include "engine/record/KeyFrameParser.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace viz {
namespace {

constexpr int64_t kAudioWaitMs = 1000;
constexpr size_t kAudioWaitFrames = 250;  // for timestamps that do not advance
// Video frames the header waits for (within the wait above): the stream's
// decoding order is read from them.
constexpr size_t kLookAheadFrames = 16;
constexpr AVRational kMilliseconds{1, 1000};

// Sample rate and channels from an ADTS header; false when it is none.
bool readAdts(const uint8_t *data, size_t size, int &rate, int &channels) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    // The mask leaves the MPEG version and CRC bits free, so both 0xf1 and 0xf9 pass as the second
    // byte.
    if (size < 7 || data[0] != 0xff || (data[1] & 0xf6) != 0xf0) {
        return false;
    }
    // With data[2] = 0x50 and data[3] = 0x80 the index is 4, 44100 Hz, and the channel count is 2.
    const int index = (data[2] >> 2) & 0xf;
    channels = ((data[2] & 1) << 2) | (data[3] >> 6);
    // Indexes 13 to 15 lie past the table. A channel value of 0 means that the layout is described
    // inside the stream, which is not read here.
    if (index >= 13 || channels == 0) {
        return false;
    }
    rate = kRates[index];
    return true;
}

uint64_t readBig(const std::vector<uint8_t> &bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 8) | bytes[at + static_cast<size_t>(i)];
    }
    return value;
}

int frameRateOf(const StreamFormat &format) {
    // A rate outside 1 to 240 becomes 25, so the constructor's 1000 / rate neither divides by zero
    // nor gets below 4 ms.
    return format.frameRate > 0 && format.frameRate <= 240 ? format.frameRate : 25;
}

}  // namespace

RecordMuxer::RecordMuxer(const RecordSettings &settings, const StreamFormat &format,
                         RecordFile &file)
    : settings_(settings),
      format_(format),
      videoCodec_(rycodec::codecOf(rycodec::codingOf(format.videoCoder))),
      file_(file),
      timeline_(1000 / frameRateOf(format)) {
    packet_ = av_packet_alloc();
    const AVBitStreamFilter *filter = av_bsf_get_by_name("extract_extradata");
    if (filter != nullptr && av_bsf_alloc(filter, &extradata_) == 0) {
        extradata_->par_in->codec_type = AVMEDIA_TYPE_VIDEO;
        extradata_->par_in->codec_id = videoCodec_;
        if (av_bsf_init(extradata_) < 0) {
            // av_bsf_free() sets the pointer to null, which scanParameterSets() tests before using
            // the filter.
            av_bsf_free(&extradata_);
        }
    }
}

RecordMuxer::~RecordMuxer() {
    // Frees the streams with the context, but not mux_->pb, which belongs to file_.
    if (mux_ != nullptr) {
        avformat_free_context(mux_);
    }
    av_bsf_free(&extradata_);
    av_bsf_free(&adtsToAsc_);
    av_packet_free(&packet_);
}

bool RecordMuxer::takeAudioLost() {
    if (audioLost_ && !audioLostReported_) {
        audioLostReported_ = true;
        return true;
    }
    return false;
}

int32_t RecordMuxer::fail(int32_t status) {
    // Later failures are mostly consequences of the first, so the first status is kept and the
    // file is cut back once.
    if (status_ == RY_OK) {
        status_ = status;
        file_.cutToComplete();
    }
    return status_;
}

// Keeps the parameter sets the frame carries; true when it carries some.
bool RecordMuxer::scanParameterSets(const RecordItem &item) {
    if (extradata_ == nullptr || packet_ == nullptr) {
        return false;
    }
    // The packet takes a reference to the frame's bytes instead of a copy. The filter just reads
    // them, which is why the const_cast below is acceptable.
    packet_->buf = item.data.reference();
    if (packet_->buf == nullptr) {
        return false;
    }
    packet_->data = const_cast<uint8_t *>(item.data.data());
    packet_->size = static_cast<int>(item.data.size());
    bool found = false;
    if (av_bsf_send_packet(extradata_, packet_) == 0) {
        // Receiving until the filter has nothing left makes it ready for the next frame's send.
        while (av_bsf_receive_packet(extradata_, packet_) == 0) {
            size_t size = 0;
            const uint8_t *sets =
                av_packet_get_side_data(packet_, AV_PKT_DATA_NEW_EXTRADATA, &size);
            if (sets != nullptr && size > 0) {
                parameterSets_.assign(sets, sets + size);
                found = true;
            }
            av_packet_unref(packet_);
        }
    }
    // A refused send leaves the reference in packet_, so it is released here; after a successful
    // one the packet is already blank and this does nothing.
    av_packet_unref(packet_);
    return found;
}

int32_t RecordMuxer::add(RecordItem &item) {
    if (status_ != RY_OK) {
        return status_;
    }
    if (item.kind == RecordItem::Kind::ParameterSets) {
        (void)scanParameterSets(item);
        return RY_OK;
    }
    if (item.kind == RecordItem::Kind::Video) {
        if (!rycodec::startsWithStartCode(item.data.data(), item.data.size())) {
            return RY_OK;  // not a frame of a byte stream: a muxer would write garbage
        }
        const bool hasSets = scanParameterSets(item);
        if (headerWritten_) {
            return writeVideo(item, hasSets);
        }
        if (pending_.empty()) {
            // The frame's own sets were scanned just above, so a key frame that carries them
            // qualifies by itself. One without them needs sets from an earlier item, which may be
            // a ParameterSets item or a video frame dropped here.
            if (!item.keyFrame || parameterSets_.empty()) {
                return RY_OK;  // nothing before the first decodable key frame is kept
            }
            firstKeyTime_ = item.timeMs;
        }
        pending_.push_back(Pending{item, hasSets});
        ++pendingVideo_;
        return headerDue(item) ? writeHeader() : RY_OK;
    }
    if (settings_.videoOnly) {
        return RY_OK;
    }
    if (headerWritten_) {
        // The audio track can be made only while the header is written. When the first audio comes
        // later than that, audio_ stays null and the audio is dropped.
        return audio_ != nullptr ? writeAudio(item) : RY_OK;
    }
    if (pending_.empty()) {
        return RY_OK;  // audio before the first key frame is not written
    }
    pending_.push_back(Pending{item, false});
    audioPending_ = true;
    return headerDue(item) ? writeHeader() : RY_OK;
}

bool RecordMuxer::headerDue(const RecordItem &latest) const {
    // With a key frame at 5000 ms, an item at 6000 ms makes the header due whatever is missing. At
    // 25 frames per second the 16th video frame comes at 5600 ms, so a stream with audio usually
    // gets its header then, and one without audio waits the full second.
    if (latest.timeMs - firstKeyTime_ >= kAudioWaitMs || pending_.size() >= kAudioWaitFrames) {
        return true;
    }
    return pendingVideo_ >= kLookAheadFrames && (settings_.videoOnly || audioPending_);
}

bool RecordMuxer::addAudioStream(const RecordItem &first) {
    const rycodec::AudioCoder *coder = rycodec::audioCoderOf(format_.audioCoder);
    audioCodec_ = coder != nullptr ? coder->codec : AV_CODEC_ID_NONE;
    const AVOutputFormat *format =
        av_guess_format(muxerName(settings_.container), nullptr, nullptr);
    AVCodecParameters *par = avcodec_parameters_alloc();
    // Reached with par null or not; avcodec_parameters_free() takes both.
    if (audioCodec_ == AV_CODEC_ID_NONE || format == nullptr || par == nullptr) {
        avcodec_parameters_free(&par);
        return false;
    }
    // The stream is made only once its parameters are complete: a track
    // without them would fail the header, and with it the whole record.
    const bool ready = audioCodec_ == AV_CODEC_ID_AAC ? aacParameters(first, *par)
                                                      : pcmOrTranscodedParameters(*format, *par);
    if (ready) {
        audio_ = avformat_new_stream(mux_, nullptr);
    }
    // Undoes everything the attempt set up. A transcoder left behind would make finish() drain it
    // into a track that does not exist, and a null audio_ is what makes add() and writePending()
    // skip audio.
    if (audio_ == nullptr || avcodec_parameters_copy(audio_->codecpar, par) < 0) {
        avcodec_parameters_free(&par);
        transcoder_.reset();
        av_bsf_free(&adtsToAsc_);
        audio_ = nullptr;
        return false;
    }
    // This is a request: avformat_write_header() may choose another time base, so packets are
    // rescaled to the stream's own value when they are written.
    audio_->time_base = AVRational{1, par->sample_rate};
    avcodec_parameters_free(&par);
    return true;
}

bool RecordMuxer::aacParameters(const RecordItem &first, AVCodecParameters &par) {
    int rate = 0;
    int channels = 0;
    if (!readAdts(first.data.data(), first.data.size(), rate, channels)) {
        return false;
    }
    par.codec_type = AVMEDIA_TYPE_AUDIO;
    par.codec_id = AV_CODEC_ID_AAC;
    par.sample_rate = rate;
    par.frame_size = 1024;
    av_channel_layout_default(&par.ch_layout, channels);
    if (settings_.container == Container::MpegTs) {
        return true;  // ADTS as it comes
    }
    // Raw AAC with its AudioSpecificConfig in the header, which the filter
    // makes from the first frame; a second instance writes the frames.
    const AVBitStreamFilter *filter = av_bsf_get_by_name("aac_adtstoasc");
    if (filter == nullptr || av_bsf_alloc(filter, &adtsToAsc_) < 0 ||
        avcodec_parameters_copy(adtsToAsc_->par_in, &par) < 0 || av_bsf_init(adtsToAsc_) < 0) {
        return false;
    }
    // The probe uses up the first frame's configuration. The same frame is still in pending_ and
    // passes through adtsToAsc_ when writePending() reaches it.
    AVBSFContext *probe = nullptr;
    bool configured = false;
    packet_->buf = first.data.reference();
    packet_->data = const_cast<uint8_t *>(first.data.data());
    packet_->size = static_cast<int>(first.data.size());
    if (packet_->buf != nullptr && av_bsf_alloc(filter, &probe) == 0 &&
        avcodec_parameters_copy(probe->par_in, &par) == 0 && av_bsf_init(probe) == 0 &&
        av_bsf_send_packet(probe, packet_) == 0 && av_bsf_receive_packet(probe, packet_) == 0) {
        size_t size = 0;
        const uint8_t *config = av_packet_get_side_data(packet_, AV_PKT_DATA_NEW_EXTRADATA, &size);
        // The configuration may come with the packet or in the filter's output parameters, so both
        // places are tried.
        if (config == nullptr && probe->par_out->extradata_size > 0) {
            config = probe->par_out->extradata;
            size = static_cast<size_t>(probe->par_out->extradata_size);
        }
        if (config != nullptr && size > 0) {
            // libavcodec may read past the end of extradata, so zeroed padding follows it and is
            // not counted in extradata_size. par owns the block from here, and addAudioStream()
            // frees it with par.
            par.extradata = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
            if (par.extradata != nullptr) {
                std::memcpy(par.extradata, config, size);
                par.extradata_size = static_cast<int>(size);
                configured = true;
            }
        }
    }
    av_packet_unref(packet_);
    av_bsf_free(&probe);
    return configured;
}

bool RecordMuxer::pcmOrTranscodedParameters(const AVOutputFormat &format, AVCodecParameters &par) {
    // 1 is a definite yes. Both 0 (cannot be stored) and a negative result (not known) lead to
    // transcoding.
    if (avformat_query_codec(&format, audioCodec_, FF_COMPLIANCE_NORMAL) == 1) {
        par.codec_type = AVMEDIA_TYPE_AUDIO;
        par.codec_id = audioCodec_;
        // The stream's description carries no audio rate or channel count, so this audio is taken
        // as mono at the transcoder's rate.
        par.sample_rate = AudioToAac::kRate;
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&par.ch_layout, &mono);
        par.bits_per_coded_sample = audioCodec_ == AV_CODEC_ID_PCM_S16LE ? 16 : 8;
        par.block_align = audioCodec_ == AV_CODEC_ID_PCM_S16LE ? 2 : 1;
        par.bit_rate = par.bits_per_coded_sample * AudioToAac::kRate;
        return true;
    }
    transcoder_ = std::make_unique<AudioToAac>();
    // Containers with AVFMT_GLOBALHEADER want the codec configuration in the file's header, not in
    // the packets, so the encoder has to know before it opens.
    if (!transcoder_->open(audioCodec_, (format.flags & AVFMT_GLOBALHEADER) != 0) ||
        avcodec_parameters_from_context(&par, transcoder_->encoder()) < 0) {
        return false;
    }
    par.initial_padding = 0;  // the priming is not written (writeEncodedAudio)
    return true;
}

// Needs a non-empty pending_ whose front is the first key frame, which add() ensures. Both tracks
// must exist before avformat_write_header(), since the formats written here take no new track
// afterwards, and origin_ must be set before writePending() stamps the first packet.
int32_t RecordMuxer::writeHeader() {
    if (avformat_alloc_output_context2(&mux_, nullptr, muxerName(settings_.container), nullptr) <
        0) {
        return fail(RY_E_NO_MEMORY);
    }
    video_ = avformat_new_stream(mux_, nullptr);
    if (video_ == nullptr) {
        return fail(RY_E_NO_MEMORY);
    }
    AVCodecParameters *par = video_->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = videoCodec_;
    par->extradata =
        static_cast<uint8_t *>(av_mallocz(parameterSets_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) {
        return fail(RY_E_NO_MEMORY);
    }
    std::memcpy(par->extradata, parameterSets_.data(), parameterSets_.size());
    par->extradata_size = static_cast<int>(parameterSets_.size());
    {
        // The picture size from the first key frame's parameter sets.
        const RecordItem &key = pending_.front().item;
        // The sets go in front because the key frame may come without them. The padding at the end
        // is room for the parser to over-read and is subtracted from the size it is given.
        std::vector<uint8_t> first(parameterSets_);
        first.insert(first.end(), key.data.data(), key.data.data() + key.data.size());
        first.resize(first.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        KeyFrameParser parser;
        const KeyFrameParser::Result parsed =
            parser.open(videoCodec_)
                ? parser.parse(first.data(), first.size() - AV_INPUT_BUFFER_PADDING_SIZE)
                : KeyFrameParser::Result{};
        // Width and height fall back separately: the parsed value, then the host's, then 1280 by
        // 720.
        par->width = parsed.width > 0 ? parsed.width : (format_.width > 0 ? format_.width : 1280);
        par->height =
            parsed.height > 0 ? parsed.height : (format_.height > 0 ? format_.height : 720);
    }
    video_->time_base = kMilliseconds;
    video_->avg_frame_rate = AVRational{frameRateOf(format_), 1};
    std::vector<int64_t> lead;
    const RecordItem *firstAudio = nullptr;
    for (const Pending &waiting : pending_) {
        if (waiting.item.kind == RecordItem::Kind::Video) {
            // Presentation times in order of arrival, which is decoding order. With B-frames they
            // go up and down, and the timeline works out its decoding times from them.
            lead.push_back(waiting.item.timeMs);
        } else if (firstAudio == nullptr) {
            firstAudio = &waiting.item;
        }
    }
    timeline_.start(lead);
    if (firstAudio != nullptr && !addAudioStream(*firstAudio)) {
        audioLost_ = true;  // the video is recorded all the same
    }
    mux_->pb = file_.io();
    // Custom I/O keeps libavformat from treating pb as its own. Flushing after each packet sends
    // the muxer's output through RecordFile at once, so that writePacket() sees a write error and
    // marks a true length.
    mux_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    // The first picture is presented at 0. MP4 takes the decoding times
    // before it as they are and starts its tracks there with edit lists
    // (the AAC encoder's priming too); Matroska stores presentation times
    // only. MPEG-TS has no time before 0: its first decoding time is 0 and
    // its first picture follows at the stream's decoding delay, as any
    // MPEG-TS with B-frames does. Audio and video keep the offsets the host
    // gave them.
    mux_->avoid_negative_ts = settings_.container == Container::MpegTs
                                  ? AVFMT_AVOID_NEG_TS_MAKE_NON_NEGATIVE
                                  : AVFMT_AVOID_NEG_TS_DISABLED;
    AVDictionary *options = nullptr;
    switch (settings_.container) {
    case Container::Mp4:
        // Each key frame opens a new fragment and no index is left for the end, so a file cut off
        // in mid-record plays up to its last whole fragment. The delayed moov lets the muxer see
        // the first timestamps before it writes the edit lists.
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof",
                    0);
        break;
    case Container::Matroska:
        // Ends a cluster after 250 ms of stream at the latest, which bounds what one unfinished
        // cluster can lose.
        av_dict_set(&options, "cluster_time_limit", "250", 0);
        break;
    default:
        break;
    }
    const int written = avformat_write_header(mux_, &options);
    av_dict_free(&options);
    if (written < 0) {
        // The file's own error tells a full disk from other faults; a failure libavformat reports
        // without one counts as a write error.
        return fail(file_.error() != RY_OK ? file_.error() : RY_E_RECORD_WRITE);
    }
    headerWritten_ = true;
    // With a first presentation at 5000 and a delay of 80, the origin is 5000 for MP4 and the
    // first picture lands at 0. For MPEG-TS it is 4920, and the picture lands at 80.
    origin_ = timeline_.firstPresentation() -
              (settings_.container == Container::MpegTs ? timeline_.delay() : 0);
    // What is written from here on makes holdsFrames() true.
    file_.markHeader();
    return writePending();
}

int32_t RecordMuxer::writePending() {
    // The results of the two writers are not looked at inside the loop; a failure shows in status_
    // and ends it.
    while (!pending_.empty() && status_ == RY_OK) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        if (next.item.kind == RecordItem::Kind::Video) {
            writeVideo(next.item, next.hasParameterSets);
        } else if (audio_ != nullptr) {
            writeAudio(next.item);
        }
    }
    // After a failure this lets go of the frames that were not written.
    pending_.clear();
    return status_;
}

int32_t RecordMuxer::writePacket(AVPacket *packet) {
    const AVRational base = mux_->streams[packet->stream_index]->time_base;
    // Taken before the write, because av_packet_unref() resets the times.
    const int64_t end = av_rescale_q(packet->pts + packet->duration, base, kMilliseconds);
    // av_write_frame() does not interleave the tracks, so packets go to the muxer in the order the
    // frames were added. It also leaves the reference with the caller, hence the unref on both
    // paths.
    if (av_write_frame(mux_, packet) < 0) {
        av_packet_unref(packet);
        return fail(file_.error() != RY_OK ? file_.error() : RY_E_RECORD_WRITE);
    }
    av_packet_unref(packet);
    file_.markComplete();
    // With B-frames a later packet can end earlier: after one ending at 120 ms, one ending at 80
    // ms must not pull the end back.
    contentEnd_ = std::max(contentEnd_, end);
    return RY_OK;
}

// A fragmented MP4's header is written before its duration is known, and
// readers that take the duration from it (GStreamer's) would end the file
// at the start of its last fragment: the movie header's duration is filled
// in at the end, in place.
void RecordMuxer::writeMp4Duration() {
    const std::vector<uint8_t> &head = file_.head();
    if (head.size() < 8 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) {
        return;
    }
    // The first box's size is the offset of the next box. With a 28-byte ftyp, moov starts at 28
    // and mvhd at 36; in version 0 its time scale is then at 56 and its duration at 60.
    const auto moov = static_cast<size_t>(readBig(head, 0, 4));  // a 32-bit field
    const size_t mvhd = moov + 8;
    // 40 bytes reach the end of the duration in the wide layout (32 + 8), and so cover the narrow
    // one too.
    if (mvhd + 40 > head.size() || std::memcmp(head.data() + moov + 4, "moov", 4) != 0 ||
        std::memcmp(head.data() + mvhd + 4, "mvhd", 4) != 0) {
        return;
    }
    const bool wide = head[mvhd + 8] == 1;  // version 1: 64-bit times
    const size_t scaleAt = mvhd + (wide ? 28 : 20);
    const int durationBytes = wide ? 8 : 4;
    const int64_t scale = static_cast<int64_t>(readBig(head, scaleAt, 4));
    // Milliseconds to movie units: 2500 ms at a scale of 600 gives 1500.
    const int64_t duration = av_rescale(std::max<int64_t>(contentEnd_, 0), scale, 1000);
    // A duration too long for the 32-bit field is left as the muxer wrote it, not truncated.
    if (scale <= 0 || (!wide && duration > UINT32_MAX)) {
        return;
    }
    uint8_t bytes[8];
    for (int i = 0; i < durationBytes; ++i) {
        // Big-endian, as MP4 stores numbers: 10040 (0x2738) becomes 00 00 27 38.
        bytes[i] = static_cast<uint8_t>(duration >> (8 * (durationBytes - 1 - i)));
    }
    (void)file_.overwrite(static_cast<int64_t>(scaleAt + 4), bytes,
                          static_cast<size_t>(durationBytes));
}

int32_t RecordMuxer::writeVideo(const RecordItem &item, bool hasParameterSets) {
    if (item.keyFrame && !hasParameterSets && !parameterSets_.empty()) {
        // A key frame without its parameter sets: the kept ones go in band
        // before it, so that every fragment and every cut of the file decodes.
        const size_t size = parameterSets_.size() + item.data.size();
        // Two separate pieces must become one packet, so this path copies; the other one just
        // references the frame.
        if (av_new_packet(packet_, static_cast<int>(size)) < 0) {
            return fail(RY_E_NO_MEMORY);
        }
        std::memcpy(packet_->data, parameterSets_.data(), parameterSets_.size());
        std::memcpy(packet_->data + parameterSets_.size(), item.data.data(), item.data.size());
    } else {
        packet_->buf = item.data.reference();
        if (packet_->buf == nullptr) {
            return fail(RY_E_NO_MEMORY);
        }
        packet_->data = const_cast<uint8_t *>(item.data.data());
        packet_->size = static_cast<int>(item.data.size());
    }
    int64_t pts = item.timeMs;
    const int64_t dts = timeline_.next(pts);
    // Stream time becomes file time. The decoding time may come out negative, which writeHeader()
    // has prepared each container for.
    packet_->pts = pts - origin_;
    packet_->dts = dts - origin_;
    packet_->duration = timeline_.interval();
    packet_->stream_index = video_->index;
    packet_->flags = item.keyFrame ? AV_PKT_FLAG_KEY : 0;
    av_packet_rescale_ts(packet_, kMilliseconds, video_->time_base);
    const int32_t status = writePacket(packet_);
    if (status == RY_OK) {
        ++videoFrames_;
        // For MP4 the key frame has just closed the fragment before it, so the sync puts a whole
        // fragment on the disk.
        if (item.keyFrame && settings_.syncAtKeyFrames) {
            file_.sync();
        }
    }
    return status;
}

bool RecordMuxer::writeEncodedAudio(AVPacket *aac) {
    // The encoder's priming comes before the first sample and its last
    // frame is filled up with silence: neither is content, and readers that
    // keep them (of fragmented MP4 too) would start and end the file there.
    const int64_t end = transcoder_->end();
    // A skipped packet still returns true, because false stands for a failed write.
    if (aac->pts < transcoder_->begin() || aac->pts >= end) {
        return true;
    }
    // With end at 8500 and a last frame of 1024 samples at 7800, the duration becomes 700.
    aac->duration = std::min(aac->duration, end - aac->pts);
    aac->stream_index = audio_->index;
    av_packet_rescale_ts(aac, AVRational{1, AudioToAac::kRate}, audio_->time_base);
    return writePacket(aac) == RY_OK;
}

int32_t RecordMuxer::writeAudio(const RecordItem &item) {
    const int64_t time = item.timeMs - origin_;
    // Audio that arrived after the key frame can still carry an earlier time, and it has no
    // picture to go with. The upper limit is there because packet sizes are int.
    if (item.timeMs < firstKeyTime_ || item.data.empty() || item.data.size() > INT32_MAX) {
        return RY_OK;
    }
    if (transcoder_) {
        const auto sink = [this](AVPacket *aac) { return writeEncodedAudio(aac); };
        if (!transcoder_->feed(item.data.data(), static_cast<int>(item.data.size()), time, sink)) {
            // feed() can fail because the sink could not write, in which case status_ holds the
            // error, or because the conversion failed. The second alone counts as lost audio.
            audioLost_ = status_ == RY_OK;
        }
        return status_;
    }
    if (adtsToAsc_ != nullptr) {
        packet_->buf = item.data.reference();
        packet_->data = const_cast<uint8_t *>(item.data.data());
        packet_->size = static_cast<int>(item.data.size());
        if (av_bsf_send_packet(adtsToAsc_, packet_) < 0) {
            av_packet_unref(packet_);
            // A frame the filter refuses costs that frame and sets the audio-lost flag; the video
            // goes on, hence RY_OK.
            audioLost_ = true;
            return RY_OK;
        }
        if (av_bsf_receive_packet(adtsToAsc_, packet_) < 0) {
            audioLost_ = true;
            return RY_OK;
        }
        // The filter attaches the configuration to its output as side data. The header already has
        // it from the probe in aacParameters().
        av_packet_free_side_data(packet_);
    } else {
        packet_->buf = item.data.reference();
        packet_->data = const_cast<uint8_t *>(item.data.data());
        packet_->size = static_cast<int>(item.data.size());
    }
    const AVRational base{1, audio_->codecpar->sample_rate};  // the time base given at the header
    int64_t pts = av_rescale_q(time, kMilliseconds, base);
    // The muxer refuses decoding times that go back within a track, and frames can share a
    // millisecond. Two frames that both come out at 320 are written at 320 and 321.
    if (lastAudioPts_ != INT64_MIN && pts <= lastAudioPts_) {
        pts = lastAudioPts_ + 1;
    }
    lastAudioPts_ = pts;
    packet_->pts = pts;
    packet_->dts = pts;
    // An AAC frame holds 1024 samples; the others as many as their bytes carry.
    const rycodec::AudioCoder *coder = rycodec::audioCoderOfCodec(audioCodec_);
    packet_->duration = coder == nullptr || coder->bitsPerSample == 0
                            ? 1024
                            : rycodec::samplesIn(*coder, packet_->size);
    packet_->stream_index = audio_->index;
    packet_->flags = AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet_, base, audio_->time_base);
    return writePacket(packet_);
}

int32_t RecordMuxer::finish() {
    if (status_ != RY_OK) {
        return status_;
    }
    // A record shorter than the header's wait gets its header now, with whatever waits. An empty
    // pending_ means that no decodable key frame came.
    if (!headerWritten_) {
        if (pending_.empty()) {
            return RY_E_RECORD_EMPTY;
        }
        // This writes the waiting frames as well, so a failure among them ends here too.
        if (writeHeader() != RY_OK) {
            return status_;
        }
    }
    if (transcoder_) {
        // The encoder still holds its last samples, and they must be written before the trailer.
        const auto sink = [this](AVPacket *aac) { return writeEncodedAudio(aac); };
        (void)transcoder_->drain(sink);
        if (status_ != RY_OK) {
            return status_;
        }
    }
    if (av_write_trailer(mux_) < 0) {
        return fail(file_.error() != RY_OK ? file_.error() : RY_E_RECORD_WRITE);
    }
    // avio_flush() returns nothing, so an error in writing the last buffered bytes shows in
    // file_.error() alone.
    avio_flush(mux_->pb);
    if (file_.error() != RY_OK) {
        return fail(file_.error());
    }
    // Must come before writeMp4Duration(), because overwrite() refuses anything past the complete
    // length.
    file_.markComplete();
    if (settings_.container == Container::Mp4) {
        writeMp4Duration();
    }
    // Last, so that the patched duration is synced along with the trailer.
    if (settings_.syncAtKeyFrames) {
        file_.sync();
    }
    return RY_OK;
}

}  // namespace viz
