/*
 * Walks an H.265 SPS bit by bit to its extension flag, to tell whether the decoder must be held to
 * one slice thread. The frame check passes each SPS it finds to the SPS check, whose
 * readToExtensions calls the helpers in syntax order. They all move one Bits cursor, so a field
 * skipped with the wrong length shifts everything behind it. Values are kept only where a later
 * length, loop or limit depends on them. Doubt gives true: the answer is false only when the walk
 * reaches a clear flag.
 */
#include "engine/input/HevcSps.h"

#include <vector>

#include "codec/AnnexB.h"

namespace viz {
namespace {

// Reads the SPS payload (emulation prevention removed) bit by bit; any read
// past the end marks it failed.
class Bits {
public:
    // Drops the 3 that follows two zero bytes: 00 00 03 01 becomes 00 00 01. Left in, it would
    // shift all later fields by eight bits.
    Bits(const uint8_t *unit, size_t size) {
        bytes_.reserve(size);
        int zeros = 0;
        for (size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && unit[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = unit[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(unit[i]);
        }
    }

    bool failed() const { return failed_; }
    size_t left() const { return bytes_.size() * 8 - position_; }

    // Most significant bit first, so 1, 0, 1 gives 5. Past the end the missing bits read as zero
    // and failed() turns true.
    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 1 | bit();
        }
        return value;
    }
    // Puts back the failure mark as well as the position, so looking past the end does not spoil
    // the walk.
    uint32_t peek(int count) {
        const size_t at = position_;
        const bool failed = failed_;
        const uint32_t value = bits(count);
        position_ = at;
        failed_ = failed;
        return value;
    }
    bool flag() { return bit() != 0; }
    // The value is dropped, so counts above 32 are fine here.
    void skip(int count) { bits(count); }

    // Exp-Golomb code: count the zeros before the first 1, then read that many bits. For 00101
    // that is two zeros and then 01, so 4 - 1 + 1 = 4.
    uint32_t ue() {
        int zeros = 0;
        while (bit() == 0) {
            // Reads past the end return zeros, so without the failure check this loop would spin
            // on; the limit of 31 keeps the result within 32 bits.
            if (failed_ || ++zeros > 31) {
                failed_ = true;
                return 0;
            }
        }
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + bits(zeros));
    }
    // A signed code has the same length as an unsigned one, and the value is not needed.
    void se() { ue(); }

private:
    uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const uint32_t value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
        ++position_;
        return value;
    }

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

// Needs maxSubLayersMinus1 of at most 6, which readToExtensions checks. All presence flags come
// before the sub-layer data. Flags and padding together take 16 bits: with 2 sub-layers, 4 bits of
// flags and 12 of padding.
void profileTierLevel(Bits &in, uint32_t maxSubLayersMinus1) {
    in.skip(96);  // general profile, tier, flags and level
    bool profile[8] = {};
    bool level[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profile[i] = in.flag();
        level[i] = in.flag();
    }
    if (maxSubLayersMinus1 > 0) {
        in.skip(static_cast<int>(2 * (8 - maxSubLayersMinus1)));
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        in.skip(profile[i] ? 88 : 0);
        in.skip(level[i] ? 8 : 0);
    }
}

bool scalingListData(Bits &in) {
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        // The largest size has only matrices 0 and 3 coded.
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            // A clear flag means the list is copied from another, given by a single number.
            if (!in.flag()) {
                in.ue();
                continue;
            }
            const int coefficients = sizeId == 0 ? 16 : 64;
            // The two larger sizes code their DC value separately, ahead of the 64 coefficients.
            if (sizeId > 1) {
                in.se();
            }
            for (int i = 0; i < coefficients && !in.failed(); ++i) {
                in.se();
            }
        }
    }
    return !in.failed();
}

// The short-term reference sets; false on a count libavcodec refuses.
bool shortTermSets(Bits &in) {
    const uint32_t sets = in.ue();
    if (sets > 64) {
        return false;
    }
    // Entries per set, kept because the length of a predicted set depends on the set before it.
    std::vector<uint32_t> deltaPocs(sets, 0);
    for (uint32_t index = 0; index < sets && !in.failed(); ++index) {
        if (index != 0 && in.flag()) {  // predicted from the set before
            in.skip(1);
            in.ue();
            uint32_t kept = 0;
            // Runs once more than the previous set has entries: 3 entries give 4 rounds. The
            // second flag is in the stream only when the first is clear, hence the short circuit.
            for (uint32_t j = 0; j <= deltaPocs[index - 1] && !in.failed(); ++j) {
                const bool used = in.flag();
                if (used || in.flag()) {
                    ++kept;
                }
            }
            if (kept >= 32) {
                return false;
            }
            deltaPocs[index] = kept;
            continue;
        }
        const uint32_t negative = in.ue();
        const uint32_t positive = in.ue();
        // Each count is at most 15 from here on, so their sum cannot wrap.
        if (negative >= 16 || positive >= 16) {
            return false;
        }
        for (uint32_t i = 0; i < negative + positive && !in.failed(); ++i) {
            in.ue();
            in.skip(1);
        }
        deltaPocs[index] = negative + positive;
    }
    return !in.failed();
}

void subLayerHrd(Bits &in, uint32_t cpbCount, bool subPicture) {
    for (uint32_t k = 0; k < cpbCount && !in.failed(); ++k) {
        in.ue();
        in.ue();
        if (subPicture) {
            in.ue();
            in.ue();
        }
        in.skip(1);
    }
}

bool hrdParameters(Bits &in, uint32_t maxSubLayersMinus1) {
    const bool nal = in.flag();
    const bool vcl = in.flag();
    bool subPicture = false;
    if (nal || vcl) {
        subPicture = in.flag();
        if (subPicture) {
            in.skip(8 + 5 + 1 + 5);
        }
        in.skip(4 + 4);
        if (subPicture) {
            in.skip(4);
        }
        in.skip(5 + 5 + 5);
    }
    for (uint32_t i = 0; i <= maxSubLayersMinus1 && !in.failed(); ++i) {
        const bool fixedGeneral = in.flag();
        // The second flag is coded only when the first is clear; otherwise it is implied.
        const bool fixedWithin = fixedGeneral || in.flag();
        bool lowDelay = false;
        if (fixedWithin) {
            in.ue();
        } else {
            lowDelay = in.flag();
        }
        uint32_t cpbCount = 1;
        // With low delay no count is coded and it stays 1.
        if (!lowDelay) {
            cpbCount = in.ue() + 1;
            if (cpbCount > 32) {
                return false;
            }
        }
        if (nal) {
            subLayerHrd(in, cpbCount, subPicture);
        }
        if (vcl) {
            subLayerHrd(in, cpbCount, subPicture);
        }
    }
    return !in.failed();
}

// False where libavcodec would read the VUI another way than the syntax
// says (it retries layouts some encoders wrote).
bool vuiParameters(Bits &in, uint32_t maxSubLayersMinus1) {
    // 255 announces an explicit ratio, two 16-bit numbers.
    if (in.flag() && in.bits(8) == 255) {  // aspect ratio
        in.skip(32);
    }
    if (in.flag()) {  // overscan
        in.skip(1);
    }
    if (in.flag()) {  // video signal type
        in.skip(4);
        if (in.flag()) {
            in.skip(24);
        }
    }
    if (in.flag()) {  // chroma location
        in.ue();
        in.ue();
    }
    in.skip(3);  // neutral chroma, field sequence, frame field information
    if (in.left() >= 68 && in.peek(21) == 0x100000) {
        return false;  // libavcodec takes this for a broken default display window
    }
    if (in.flag()) {  // default display window
        for (int i = 0; i < 4; ++i) {
            in.ue();
        }
    }
    if (in.flag()) {  // timing
        if (in.left() < 66) {
            return false;
        }
        in.skip(64);
        if (in.flag()) {
            in.ue();
        }
        if (in.flag() && !hrdParameters(in, maxSubLayersMinus1)) {
            return false;
        }
    }
    if (in.flag()) {  // bitstream restriction
        if (in.left() < 8) {
            return false;
        }
        in.skip(3);
        for (int i = 0; i < 5; ++i) {
            in.ue();
        }
    }
    return !in.failed();
}

// The SPS syntax up to its extension flag; false where it cannot be read.
bool readToExtensions(Bits &in, bool &extensions) {
    in.skip(16 + 4);  // the unit header, the VPS id
    const uint32_t maxSubLayersMinus1 = in.bits(3);
    if (maxSubLayersMinus1 > 6) {
        return false;
    }
    in.skip(1);
    profileTierLevel(in, maxSubLayersMinus1);
    in.ue();             // SPS id
    if (in.ue() == 3) {  // chroma format
        in.skip(1);
    }
    in.ue();
    in.ue();
    if (in.flag()) {  // conformance window
        for (int i = 0; i < 4; ++i) {
            in.ue();
        }
    }
    in.ue();
    in.ue();
    // Coded as the value minus 4 and kept for the long-term pictures below: a coded 4 means 8
    // bits, so each entry there takes 9.
    const uint32_t pocBits = in.ue() + 4;
    if (pocBits > 16) {
        return false;
    }
    const bool allSubLayers = in.flag();
    // One triple for each sub-layer, or a single one when the flag is clear.
    for (uint32_t i = allSubLayers ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        in.ue();
        in.ue();
        in.ue();
    }
    for (int i = 0; i < 6; ++i) {  // coding and transform block sizes and depths
        in.ue();
    }
    // The first flag enables scaling lists, the second says they are coded here; without the
    // second there is nothing to read.
    if (in.flag() && in.flag() && !scalingListData(in)) {
        return false;
    }
    in.skip(2);       // AMP, SAO
    if (in.flag()) {  // PCM
        in.skip(8);
        in.ue();
        in.ue();
        in.skip(1);
    }
    if (in.failed() || !shortTermSets(in)) {
        return false;
    }
    if (in.flag()) {  // long-term reference pictures
        const uint32_t count = in.ue();
        if (count > 32) {
            return false;
        }
        for (uint32_t i = 0; i < count && !in.failed(); ++i) {
            in.skip(static_cast<int>(pocBits) + 1);
        }
    }
    in.skip(2);  // temporal MVP, strong intra smoothing
    if (in.flag() && !vuiParameters(in, maxSubLayersMinus1)) {
        return false;
    }
    // A read past the end also gives false here, so the flag counts only when the function returns
    // true.
    extensions = in.flag();
    return !in.failed();
}

}  // namespace

// `extensions` is looked at only after a successful walk.
bool hevcSpsNeedsOneSliceThread(const uint8_t *unit, size_t size) {
    if (unit == nullptr || size < 3) {
        return true;
    }
    Bits in(unit, size);
    bool extensions = true;
    return !readToExtensions(in, extensions) || extensions;
}

// Answers for this frame alone: without an SPS in it the result is false, whatever an earlier
// frame carried.
bool hevcFrameNeedsOneSliceThread(const uint8_t *data, size_t size) {
    rycodec::NalUnit unit{};
    const rycodec::NalUnit *from = nullptr;
    while (rycodec::nextNalUnit(rycodec::Coding::H265, data, size, from, unit)) {
        from = &unit;
        if (rycodec::parameterSetBit(rycodec::Coding::H265, unit.type) == rycodec::kSps &&
            hevcSpsNeedsOneSliceThread(unit.data, unit.size)) {
            return true;
        }
    }
    return false;
}

}  // namespace viz
