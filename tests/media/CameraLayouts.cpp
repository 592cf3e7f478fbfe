#include "CameraLayouts.h"

#include <stdexcept>
#include <utility>

#include "codec/AnnexB.h"

namespace rytest {
namespace {

using rycodec::Coding;

// Calls `visit(prefix, unit)` for each unit of the frame in order: `prefix`
// is where the unit's start code (with any zeros before it) begins, so that
// [prefix, unit end) of all units together are the frame.
template <class Visit>
void forEachUnit(const std::vector<uint8_t> &data, Coding coding, Visit visit) {
    rycodec::NalUnit unit{};
    const rycodec::NalUnit *previous = nullptr;
    const uint8_t *prefix = data.data();
    while (rycodec::nextNalUnit(coding, data.data(), data.size(), previous, unit)) {
        visit(prefix, unit);
        prefix = unit.data + unit.size;
        previous = &unit;
    }
}

// user_data_unregistered with a 16-byte UUID and no further bytes.
const std::vector<uint8_t> kUuid = {0x52, 0x59, 0x44, 0x69, 0x73, 0x70, 0x6c, 0x61,
                                    0x79, 0x53, 0x45, 0x49, 0x66, 0x69, 0x72, 0x73};

std::vector<uint8_t> seiUnit(Coding coding) {
    std::vector<uint8_t> unit = {0, 0, 0, 1};
    if (coding == Coding::H265)
        unit.insert(unit.end(), {0x4e, 0x01});  // prefix SEI
    else
        unit.push_back(0x06);
    unit.insert(unit.end(), {0x05, 0x10});  // payload type 5, 16 bytes
    unit.insert(unit.end(), kUuid.begin(), kUuid.end());
    unit.push_back(0x80);
    return unit;
}

std::vector<uint8_t> threeByteStartCodes(const std::vector<uint8_t> &data, Coding coding) {
    std::vector<uint8_t> out;
    out.reserve(data.size());
    forEachUnit(data, coding, [&](const uint8_t *, const rycodec::NalUnit &unit) {
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), unit.data, unit.data + unit.size);
    });
    return out;
}

// The frame's units split in two: its parameter sets, and the others.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> splitParameterSets(
    const std::vector<uint8_t> &data, Coding coding) {
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> out;
    forEachUnit(data, coding, [&](const uint8_t *prefix, const rycodec::NalUnit &unit) {
        auto &into = rycodec::parameterSetBit(coding, unit.type) != 0 ? out.first : out.second;
        into.insert(into.end(), prefix, unit.data + unit.size);
    });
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
    std::vector<uint8_t> out;
    forEachUnit(data, Coding::H264, [&](const uint8_t *prefix, const rycodec::NalUnit &unit) {
        out.insert(out.end(), prefix, unit.data);
        if (unit.type == 7) {
            const std::vector<uint8_t> sps = spsWithoutVui(unit.data, unit.size);
            out.insert(out.end(), sps.begin(), sps.end());
        } else {
            out.insert(out.end(), unit.data, unit.data + unit.size);
        }
    });
    return out;
}

}  // namespace

std::vector<MediaFrame> layOut(std::vector<MediaFrame> frames, const MediaSpec &spec) {
    const Coding coding = rycodec::codingOf(static_cast<uint32_t>(spec.coder));
    std::vector<MediaFrame> laidOut;
    for (MediaFrame &frame : frames) {
        if (spec.unannouncedReorder && coding == Coding::H264)
            frame.data = hideReorder(frame.data);
        // Sent once, at the start, as some cameras do.
        if (spec.setsOnce && frame.index > 0)
            frame.data = splitParameterSets(frame.data, coding).second;
        if (spec.layout == Layout::SeparateSets && frame.keyFrame) {
            auto [sets, rest] = splitParameterSets(frame.data, coding);
            if (!sets.empty()) {
                MediaFrame setsFrame;
                setsFrame.data = std::move(sets);
                setsFrame.keyFrame = true;  // as the camera marks it: it starts the key frame
                laidOut.push_back(std::move(setsFrame));
            }
            frame.data = std::move(rest);
        } else if (spec.layout == Layout::SeiFirst && frame.keyFrame) {
            std::vector<uint8_t> data = seiUnit(coding);
            data.insert(data.end(), frame.data.begin(), frame.data.end());
            frame.data = std::move(data);
        } else if (spec.layout == Layout::ThreeByte) {
            frame.data = threeByteStartCodes(frame.data, coding);
        }
        laidOut.push_back(std::move(frame));
    }
    for (size_t i = 0; i < laidOut.size(); ++i)
        laidOut[i].index = static_cast<int>(i);
    return laidOut;
}

}  // namespace rytest
