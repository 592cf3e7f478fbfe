#include "CameraStreams.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>

#include "codec/VideoCoders.h"
}

#ifndef RY_SHARED_MEDIA_DIR
// Used only when the build does not define the folder itself.
#define RY_SHARED_MEDIA_DIR "/work/shared/media"
#endif

namespace rytest {
namespace {

// user_data_unregistered with a 16-byte UUID and no further bytes.
const std::vector<uint8_t> kUuid = {0x52, 0x59, 0x44, 0x69, 0x73, 0x70, 0x6c, 0x61,
                                    0x79, 0x53, 0x45, 0x49, 0x66, 0x69, 0x72, 0x73};

std::vector<uint8_t> seiUnit(int coder) {
    std::vector<uint8_t> unit = {0, 0, 0, 1};
    // The H.265 header is two bytes with the type in bits 1 to 6 of the first: 0x4e >> 1 = 39. The
    // H.264 header is one byte, 0x06, type 6.
    if (coder == RY_CODER_H265)
        unit.insert(unit.end(), {0x4e, 0x01});  // prefix SEI
    else
        unit.push_back(0x06);
    unit.insert(unit.end(), {0x05, 0x10});  // payload type 5, 16 bytes
    // The UUID has no zero byte, so the payload cannot imitate a start code and needs no escape
    // bytes.
    unit.insert(unit.end(), kUuid.begin(), kUuid.end());
    // The stop bit followed by zeros, which ends the unit's payload.
    unit.push_back(0x80);
    return unit;
}

std::vector<uint8_t> threeByteStartCodes(const std::vector<uint8_t> &data) {
    std::vector<uint8_t> out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        // For 00 00 00 01 the first zero is skipped; at the next byte the pattern no longer
        // matches, so 00 00 01 is copied. The size check comes first to keep the reads inside the
        // data.
        if (i + 3 < data.size() && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 &&
            data[i + 3] == 1)
            continue;  // drop the leading zero of a four-byte start code
        out.push_back(data[i]);
    }
    return out;
}

// Offsets of the start codes (their first zero) in an Annex B block.
std::vector<size_t> startCodes(const std::vector<uint8_t> &data) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 <= data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // A four-byte code is found at its second zero: with 00 00 00 01 at offset 10 the
            // match is at 11, and 10 is reported so that the extra zero stays with its own unit.
            at.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    return at;
}

// Takes the first header byte. H.265 types 32 to 34 are VPS, SPS and PPS, H.264 types 7 and 8 are
// SPS and PPS; for example 0x67 & 0x1f = 7.
bool isParameterSet(int coder, uint8_t header) {
    if (coder == RY_CODER_H265) {
        const int type = (header >> 1) & 0x3f;
        return type >= 32 && type <= 34;
    }
    const int type = header & 0x1f;
    return type == 7 || type == 8;
}

// The frame's units split in two: its parameter sets, and the others.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> splitParameterSets(
    const std::vector<uint8_t> &data, int coder) {
    const std::vector<size_t> at = startCodes(data);
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> out;
    for (size_t u = 0; u < at.size(); ++u) {
        const size_t begin = at[u];
        const size_t end = u + 1 < at.size() ? at[u + 1] : data.size();
        size_t header = begin;
        // Passes the two or three zeros of the start code; it stops because startCodes reports
        // only places where a 01 follows.
        while (data[header] == 0)
            ++header;
        ++header;  // past the 01
        // A start code at the very end of the data has no header byte to read and goes with the
        // other units. Units are copied with their start codes and in order, so both halves remain
        // valid Annex B.
        auto &into = header < end && isParameterSet(coder, data[header]) ? out.first : out.second;
        into.insert(into.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                    data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// Bit reader and writer over an SPS's payload (emulation prevention removed).
class Bits {
public:
    explicit Bits(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    uint32_t bit() {
        if (at_ >= bytes_.size() * 8)
            throw std::runtime_error("SPS too short");
        const uint32_t b = (bytes_[at_ >> 3] >> (7 - (at_ & 7))) & 1u;
        ++at_;
        return b;
    }
    uint32_t bits(int n) {
        uint32_t v = 0;
        while (n-- > 0)
            v = (v << 1) | bit();
        return v;
    }
    uint32_t golomb() {
        int zeros = 0;
        while (bit() == 0)
            ++zeros;
        return ((1u << zeros) - 1) + bits(zeros);
    }
    size_t at() const { return at_; }

private:
    const std::vector<uint8_t> &bytes_;
    size_t at_ = 0;
};

std::vector<uint8_t> unescape(const uint8_t *data, size_t size) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(data[i]);
        zeros = data[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<uint8_t> escape(const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

// An H.264 SPS unit (header byte first, Main profile, as the encoder is asked
// for) cut at its VUI flag, which is set to 0: nothing tells the decoder
// that pictures come reordered.
std::vector<uint8_t> spsWithoutVui(const uint8_t *unit, size_t size) {
    const std::vector<uint8_t> payload = unescape(unit + 1, size - 1);
    Bits in(payload);
    const uint32_t profile = in.bits(8);
    if (profile != 66 && profile != 77 && profile != 88)
        throw std::runtime_error("SPS of an unexpected profile");
    in.bits(16);  // constraint flags, level
    in.golomb();  // seq_parameter_set_id
    in.golomb();  // log2_max_frame_num_minus4
    const uint32_t pocType = in.golomb();
    if (pocType == 0)
        in.golomb();  // log2_max_pic_order_cnt_lsb_minus4
    else if (pocType != 2)
        throw std::runtime_error("SPS of an unexpected picture order type");
    in.golomb();  // max_num_ref_frames
    in.bit();     // gaps_in_frame_num_value_allowed_flag
    in.golomb();  // pic_width_in_mbs_minus1
    in.golomb();  // pic_height_in_map_units_minus1
    if (in.bit() == 0)
        in.bit();  // mb_adaptive_frame_field_flag
    in.bit();      // direct_8x8_inference_flag
    if (in.bit() != 0) {
        for (int i = 0; i < 4; ++i)
            in.golomb();  // frame cropping
    }
    const size_t keep = in.at();
    Bits copy(payload);
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int filled = 0;
    auto put = [&](uint32_t b) {
        acc = (acc << 1) | b;
        if (++filled == 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            filled = 0;
        }
    };
    for (size_t i = 0; i < keep; ++i)
        put(copy.bit());
    put(0);  // vui_parameters_present_flag
    put(1);  // rbsp_stop_one_bit
    while (filled != 0)
        put(0);
    std::vector<uint8_t> unitOut = {unit[0]};
    const std::vector<uint8_t> escaped = escape(out);
    unitOut.insert(unitOut.end(), escaped.begin(), escaped.end());
    return unitOut;
}

// The frame with each SPS replaced by spsWithoutVui().
std::vector<uint8_t> hideReorder(const std::vector<uint8_t> &data) {
    const std::vector<size_t> at = startCodes(data);
    std::vector<uint8_t> out;
    for (size_t u = 0; u < at.size(); ++u) {
        const size_t begin = at[u];
        size_t end = u + 1 < at.size() ? at[u + 1] : data.size();
        size_t header = begin;
        while (data[header] == 0)
            ++header;
        ++header;  // past the 01
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                   data.begin() + static_cast<std::ptrdiff_t>(header));
        if (header < end && (data[header] & 0x1f) == 7) {
            while (end > header + 1 && data[end - 1] == 0)
                --end;  // trailing zeros
            const std::vector<uint8_t> sps = spsWithoutVui(&data[header], end - header);
            out.insert(out.end(), sps.begin(), sps.end());
        } else {
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(header),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    return out;
}

void encode(const CameraSpec &spec, const std::string &path) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate="
        << spec.frameRate << " -frames:v " << spec.frames << " -pix_fmt yuv420p -preset veryfast";
    const bool h265 = spec.coder == RY_CODER_H265;
    if (h265) {
        cmd << " -c:v libx265 -x265-params log-level=error:repeat-headers=1:bframes="
            << spec.bframes << ":keyint=" << spec.gop << ":min-keyint=" << spec.gop
            << ":scenecut=0:open-gop=" << (spec.openGop ? 1 : 0);
    } else {
        cmd << " -c:v libx264" << (spec.unannouncedReorder ? " -profile:v main" : "") << " -g "
            << spec.gop << " -keyint_min " << spec.gop << " -sc_threshold 0 -bf " << spec.bframes
            << " -x264-params repeat-headers=1";
    }
    if (spec.layout == Layout::Delimiters)
        cmd << " -bsf:v " << (h265 ? "hevc_metadata" : "h264_metadata") << "=aud=insert";
    cmd << " -f " << (h265 ? "hevc" : "h264") << " '" << path << "'";
    if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("encoding failed: " + cmd.str());
}

}  // namespace

std::string layoutName(Layout layout) {
    // With no default label a compiler can warn about a Layout that lacks a case.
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
    return "?";
}

const std::vector<MediaFrame> &cameraStream(const CameraSpec &spec) {
    using Key = std::tuple<int, int, int, int, int, bool, int, bool, bool>;
    static std::mutex mutex;
    static std::map<Key, std::vector<MediaFrame>> cache;
    const Key key{spec.coder,
                  spec.frames,
                  spec.gop,
                  spec.bframes,
                  spec.frameRate,
                  spec.setsOnce,
                  static_cast<int>(spec.layout),
                  spec.openGop,
                  spec.unannouncedReorder};
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    TempDir dir;
    const std::string path = dir.file(spec.coder == RY_CODER_H265 ? "s.h265" : "s.h264");
    encode(spec, path);
    std::vector<MediaFrame> frames = splitAccessUnits(readFile(path), spec.coder);
    if (frames.size() != static_cast<size_t>(spec.frames))
        throw std::runtime_error("stream split into " + std::to_string(frames.size()) + " frames");
    std::vector<MediaFrame> laidOut;
    for (MediaFrame &frame : frames) {
        if (spec.unannouncedReorder && spec.coder == RY_CODER_H264)
            frame.data = hideReorder(frame.data);
        // Sent once, at the start, as some cameras do.
        if (spec.setsOnce && frame.index > 0)
            frame.data = splitParameterSets(frame.data, spec.coder).second;
        if (spec.layout == Layout::SeparateSets && frame.keyFrame) {
            auto [sets, rest] = splitParameterSets(frame.data, spec.coder);
            if (!sets.empty()) {
                MediaFrame setsFrame;
                setsFrame.data = std::move(sets);
                setsFrame.keyFrame = true;  // as the camera marks it: it starts the key frame
                laidOut.push_back(std::move(setsFrame));
            }
            frame.data = std::move(rest);
        } else if (spec.layout == Layout::SeiFirst && frame.keyFrame) {
            std::vector<uint8_t> data = seiUnit(spec.coder);
            data.insert(data.end(), frame.data.begin(), frame.data.end());
            frame.data = std::move(data);
        } else if (spec.layout == Layout::ThreeByte) {
            frame.data = threeByteStartCodes(frame.data);
        }
        laidOut.push_back(std::move(frame));
    }
    for (size_t i = 0; i < laidOut.size(); ++i)
        laidOut[i].index = static_cast<int>(i);
    return cache.emplace(key, std::move(laidOut)).first->second;
}

std::vector<MediaFrame> sharedStream(const std::string &file, int coder) {
    const std::string path = std::string(RY_SHARED_MEDIA_DIR) + "/" + file;
    if (!std::filesystem::exists(path))
        return {};
    return splitAccessUnits(readFile(path), coder);
}

std::vector<int> directOrder(const std::vector<MediaFrame> &frames, int coder, size_t count,
                             const MediaFrame *primer, int reorder) {
    const AVCodec *codec = avcodec_find_decoder(rycodec::videoCodecOf(coder));
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    context->thread_count = 1;
    context->has_b_frames = reorder;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("no decoder");
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(),
                                                           [](AVPacket *p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> picture(av_frame_alloc(),
                                                          [](AVFrame *f) { av_frame_free(&f); });
    std::vector<int> order;
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            if (picture->decode_error_flags == 0 && !(picture->flags & AV_FRAME_FLAG_CORRUPT))
                order.push_back(static_cast<int>(picture->pts));
            av_frame_unref(picture.get());
        }
    };
    if (primer) {
        packet->data = const_cast<uint8_t *>(primer->data.data());
        packet->size = static_cast<int>(primer->data.size());
        avcodec_send_packet(context.get(), packet.get());
        avcodec_flush_buffers(context.get());  // keeps the parameter sets
    }
    for (size_t i = 0; i < count && i < frames.size(); ++i) {
        packet->data = const_cast<uint8_t *>(frames[i].data.data());
        packet->size = static_cast<int>(frames[i].data.size());
        packet->pts = static_cast<int64_t>(i);
        avcodec_send_packet(context.get(), packet.get());
        receive();
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
    return order;
}

}  // namespace rytest
