/*
 * Reads a recorded file back so that tests can compare it with what was fed. One way goes through
 * libavformat and libavcodec: readBack demuxes every packet, keeps the video data and counts the
 * pictures that decode, and payloadUnits splits a frame into units that compare equal whatever the
 * container. The other runs the ffprobe command and parses its comma-separated output into times
 * and codec names. Both report a file they cannot read through a flag in the result, opened or
 * ran, so callers should check that first.
 */
#include "RecordReadBack.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace recordt {
namespace {

// The unit type is the low five bits of the first byte in H.264 and bits 1 to 6 in H.265: 0x67 &
// 0x1f is 7, an SPS, and (0x40 >> 1) & 0x3f is 32, a VPS. These units may be moved, repeated or
// added by a container, so they are no part of the comparison.
bool dropped(uint8_t header, int coder) {
    if (coder == 150) {
        const int type = (header >> 1) & 0x3f;
        return type == 32 || type == 33 || type == 34 || type == 35;  // VPS SPS PPS AUD
    }
    const int type = header & 0x1f;
    return type == 7 || type == 8 || type == 9;  // SPS PPS AUD
}

// Trailing zeros are cut because the scan looks for 00 00 01: the first zero of a four-byte start
// code ends up behind the unit before it. A unit with nothing left is skipped, which also keeps
// dropped from reading past the end.
void addUnit(std::vector<Bytes> &units, const uint8_t *begin, const uint8_t *end, int coder) {
    while (end > begin && end[-1] == 0) {
        --end;
    }
    if (end > begin && !dropped(*begin, coder)) {
        units.emplace_back(begin, end);
    }
}

}  // namespace

// For 00 00 00 01 65 aa 00 00 01 41 bb with coder 96 the result is two units, 65 aa and 41 bb.
// Prefixed data gives the same units from a four-byte big-endian length before each.
std::vector<Bytes> payloadUnits(const Bytes &frame, int coder, bool lengthPrefixed) {
    std::vector<Bytes> units;
    const uint8_t *p = frame.data();
    const uint8_t *end = p + frame.size();
    if (lengthPrefixed) {
        while (end - p >= 4) {
            const size_t length =
                (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
            p += 4;
            // Compared with the bytes left rather than by moving p first, so a huge length cannot
            // carry the pointer out of the frame.
            if (length > size_t(end - p)) {
                units.push_back(Bytes{0xde, 0xad});  // a broken length shows as a unit of its own
                break;
            }
            addUnit(units, p, p + length, coder);
            p += length;
        }
        return units;
    }
    const uint8_t *start = nullptr;
    // Bytes before the first start code belong to no unit, and a frame without any start code
    // gives an empty list.
    for (const uint8_t *q = p; q + 3 <= end;) {
        if (q[0] == 0 && q[1] == 0 && q[2] == 1) {
            if (start != nullptr) {
                addUnit(units, start, q, coder);
            }
            q += 3;
            start = q;
        } else {
            ++q;
        }
    }
    if (start != nullptr) {
        addUnit(units, start, end, coder);
    }
    return units;
}

ReadBack readBack(const std::string &path) {
    ReadBack result;
    AVFormatContext *input = nullptr;
    // On failure libavformat frees the context itself, so nothing has to be closed here, unlike
    // after the next call.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return result;
    }
    if (avformat_find_stream_info(input, nullptr) < 0) {
        avformat_close_input(&input);
        return result;
    }
    result.opened = true;
    result.format = input->iformat->name;
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext *decoder = nullptr;
    if (video >= 0) {
        const AVCodecParameters *par = input->streams[video]->codecpar;
        result.videoCodec = avcodec_get_name(par->codec_id);
        result.width = par->width;
        result.height = par->height;
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, par);
        decoder->thread_count = 1;
        // Freeing sets decoder to null, and the code below checks for that: packets are still
        // collected, but decodedPictures stays 0.
        if (avcodec_open2(decoder, codec, nullptr) < 0) {
            avcodec_free_context(&decoder);
        }
    }
    if (audio >= 0) {
        result.audioCodec = avcodec_get_name(input->streams[audio]->codecpar->codec_id);
        result.audioRate = input->streams[audio]->codecpar->sample_rate;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // One packet may yield no picture or several, so this takes pictures until the decoder has no
    // more to give.
    auto drain = [&] {
        while (decoder != nullptr && avcodec_receive_frame(decoder, frame) == 0) {
            ++result.decodedPictures;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        const AVRational base = input->streams[packet->stream_index]->time_base;
        // Brings each stream's own time base to milliseconds: in MPEG-TS, at 1/90000 s, 3600 ticks
        // become 40. A packet without a timestamp gets -1.
        const int64_t ms =
            packet->pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(packet->pts, base, {1, 1000});
        if (packet->stream_index == video) {
            ReadPacket read;
            read.ptsMs = ms;
            read.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            // Copied, because the packet's buffer is released at the end of each round.
            read.data.assign(packet->data, packet->data + packet->size);
            result.video.push_back(std::move(read));
            if (decoder != nullptr && avcodec_send_packet(decoder, packet) == 0) {
                drain();
            }
        } else if (packet->stream_index == audio) {
            if (result.audioPackets == 0) {
                result.audioFirstMs = ms;
            }
            result.audioLastMs = ms;
            ++result.audioPackets;
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the stream has ended. Without it, pictures held back
    // for reordering would be missing from the count.
    if (decoder != nullptr) {
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return result;
}

bool fileExists(const std::string &path) {
    struct stat info {};
    // lstat looks at the link and not its target, so a dangling symlink counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    // Output counts only when the command exits with 0; after a failure the result is empty, even
    // if something was printed.
    return ::pclose(pipe) == 0 ? out : std::string();
}

// Text such as "N/A" gives NaN, which fails every ordered or equal comparison and so cannot pass
// for a time of 0. Whatever follows the number, such as a newline, is ignored.
double seconds(const std::string &text) {
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() ? value : std::nan("");
}

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) {
        out.push_back(field);
    }
    return out;
}

}  // namespace

double Probed::audioEnd() const {
    // Uses the last audio packet in file order, and NaN when there is none.
    return audio.empty() ? std::nan("") : audio.back().pts + audio.back().duration;
}

Probed ffprobe(const std::string &path) {
    Probed probed;
    const std::string quoted = "'" + path + "'";
    const std::string format =
        run("ffprobe -v error -show_entries format=start_time,duration -of csv=p=0 " + quoted);
    const std::vector<std::string> times = fields(format);
    if (times.size() < 2) {
        return probed;
    }
    probed.ran = true;
    probed.start = seconds(times[0]);
    probed.duration = seconds(times[1]);
    std::stringstream streams(
        run("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " + quoted));
    for (std::string line; std::getline(streams, line);) {
        const std::vector<std::string> stream = fields(line);
        // ffprobe prints its fields in its own order, not the one asked for, so a row reads
        // "h264,video" with the name first. Only the first stream of each kind is kept.
        if (stream.size() >= 2 && stream[1] == "video" && probed.videoCodec.empty()) {
            probed.videoCodec = stream[0];
        } else if (stream.size() >= 2 && stream[1] == "audio" && probed.audioCodec.empty()) {
            probed.audioCodec = stream[0];
        }
    }
    std::stringstream packets(
        run("ffprobe -v error -show_entries packet=codec_type,pts_time,dts_time,duration_time -of "
            "csv=p=0 " +
            quoted));
    for (std::string line; std::getline(packets, line);) {
        const std::vector<std::string> packet = fields(line);
        // A row has to hold the type and all three times; shorter ones, such as blank lines, are
        // passed over.
        if (packet.size() < 4) {
            continue;
        }
        const ProbedPacket read{seconds(packet[1]), seconds(packet[2]), seconds(packet[3])};
        if (packet[0] == "video") {
            probed.video.push_back(read);
        } else if (packet[0] == "audio") {
            probed.audio.push_back(read);
        }
    }
    return probed;
}

}  // namespace recordt
