#include "CraftedKeyFrame.h"

#include <initializer_list>

namespace rytest {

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
