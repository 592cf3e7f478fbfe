/*
 * Collects parameter sets from the NAL units at the head of each frame and writes them back as one
 * Annex B run. What is kept builds up over calls: a frame replaces just the kinds it carries.
 */
#include "engine/input/ParameterSets.h"

namespace viz {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

// The slot order is also the order appendTo writes in.
int slotOf(unsigned bit) { return bit == kVps ? 0 : bit == kSps ? 1 : 2; }

}  // namespace

void ParameterSets::learn(const uint8_t *data, size_t size) {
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
        // Only the first unit of a kind in this call clears its slot, so a frame with two PPS
        // keeps both and leaves an earlier SPS alone.
        if ((replaced & bit) == 0) {
            slot.clear();
            replaced |= bit;
        }
        slot.emplace_back(unit.data, unit.data + unit.size);
        kinds_ |= bit;
    }
}

void ParameterSets::appendTo(std::vector<uint8_t> &out) const {
    out.reserve(out.size() + bytes());
    for (const auto &slot : kept_) {
        for (const auto &unit : slot) {
            out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
            out.insert(out.end(), unit.begin(), unit.end());
        }
    }
}

size_t ParameterSets::bytes() const {
    size_t total = 0;
    for (const auto &slot : kept_) {
        for (const auto &unit : slot) {
            // Must match what appendTo writes: units of 20 and 6 bytes give 4 + 20 + 4 + 6 = 34.
            total += sizeof kStartCode + unit.size();
        }
    }
    return total;
}

}  // namespace viz
