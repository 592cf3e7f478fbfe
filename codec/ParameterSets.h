// ParameterSets.h - the last parameter sets of a stream, so that a key frame
// sent without them (streams that send them once, at the start) can still
// start a decoder after a reset, a corruption or a reopen, or be given them
// in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "codec/AnnexB.h"

namespace rycodec {

class ParameterSets {
public:
    explicit ParameterSets(Coding coding) : coding_(coding) {}

    Coding coding() const { return coding_; }

    // Keeps the parameter sets before the data's first slice; each kind the
    // data carries replaces the kept ones of that kind.
    void learn(const uint8_t *data, size_t size) {
        unsigned replaced = 0;
        NalUnit unit{};
        const NalUnit *from = nullptr;
        while (nextNalUnit(coding_, data, size, from, unit)) {
            from = &unit;
            const unsigned bit = parameterSetBit(coding_, unit.type);
            if (bit == 0) {
                if (isSlice(coding_, unit.type)) {
                    break;  // a slice: the sets come before it
                }
                continue;
            }
            auto &slot = kept_[slotOf(bit)];
            if ((replaced & bit) == 0) {
                slot.clear();
                replaced |= bit;
            }
            slot.emplace_back(unit.data, unit.data + unit.size);
            kinds_ |= bit;
        }
    }

    // Every kind of `bits` has been received.
    bool has(unsigned bits) const { return (kinds_ & bits) == bits; }
    // Every kind the coding needs has been received.
    bool complete() const { return has(requiredParameterSets(coding_)); }

    // The kept sets (VPS, SPS, PPS), each behind a four-byte start code.
    void appendTo(std::vector<uint8_t> &out) const {
        out.reserve(out.size() + bytes());
        for (const auto &slot : kept_) {
            for (const auto &unit : slot) {
                out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
                out.insert(out.end(), unit.begin(), unit.end());
            }
        }
    }

    size_t bytes() const {
        size_t total = 0;
        for (const auto &slot : kept_) {
            for (const auto &unit : slot) {
                total += sizeof kStartCode + unit.size();
            }
        }
        return total;
    }

private:
    static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
    static int slotOf(unsigned bit) { return bit == kVps ? 0 : bit == kSps ? 1 : 2; }

    Coding coding_;
    unsigned kinds_ = 0;
    std::vector<std::vector<uint8_t>> kept_[3];  // by kind: VPS, SPS, PPS
};

}  // namespace rycodec
