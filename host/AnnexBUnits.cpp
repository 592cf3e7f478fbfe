/*
 * Cuts Annex B access units into NAL units and puts them together again with uniform four-byte
 * start codes. BuildAccessUnit drives the work: it splits the buffer, lets ParameterSets copy what
 * it finds, then writes the units to a new buffer, with the kept sets in front where a key frame
 * lacks them. The units only point into the caller's buffer, which must outlive them, while
 * ParameterSets owns copies that last from one call to the next.
 */
#include "AnnexBUnits.h"

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void AppendUnit(std::vector<uint8_t> &out, const uint8_t *data, size_t size) {
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), data, data + size);
}

// Position of the next 00 00 01 at or after from, or size.
size_t FindStartCode(const uint8_t *data, size_t size, size_t from) {
    // Written as i + 3 <= size because size - 3 would wrap around for buffers shorter than three
    // bytes.
    for (size_t i = from; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return size;
}

}  // namespace

std::vector<NalUnit> SplitAnnexB(const uint8_t *data, size_t size) {
    std::vector<NalUnit> units;
    if (!data)
        return units;
    size_t code = FindStartCode(data, size, 0);
    while (code < size) {
        const size_t begin = code + 3;
        const size_t next = FindStartCode(data, size, begin);
        size_t end = next;
        // The search matches the last three bytes of a four-byte code, so the code's first zero
        // still hangs on the unit before. In 00 00 01 67 42 00 00 00 01 68 the next code is found
        // at 6, and end moves back to 5.
        while (end > begin && data[end - 1] == 0)
            --end;  // zero byte of a 4-byte code
        if (end > begin)
            units.push_back({data + begin, end - begin});
        code = next;
    }
    return units;
}

int NalType(VideoCodec codec, const NalUnit &unit) {
    if (unit.size == 0)
        return -1;
    return codec == VideoCodec::H264 ? unit.data[0] & 0x1f : (unit.data[0] >> 1) & 0x3f;
}

int StreamStartType(VideoCodec codec) { return codec == VideoCodec::H264 ? 7 : 32; }

ParameterSets::ParameterSets(VideoCodec codec) : codec_(codec) {}

// H.264 has no VPS and leaves slot 0 empty, so SPS and PPS share slots 1 and 2 in both codecs and
// AppendTo can walk the slots in order.
int ParameterSets::Slot(int type) const {
    if (codec_ == VideoCodec::H264) {
        if (type == 7)
            return 1;
        if (type == 8)
            return 2;
        return -1;
    }
    if (type >= 32 && type <= 34)
        return type - 32;
    return -1;
}

void ParameterSets::Learn(const std::vector<NalUnit> &units) {
    bool seen[3] = {false, false, false};
    for (const NalUnit &unit : units) {
        const int slot = Slot(NalType(codec_, unit));
        if (slot < 0)
            continue;
        // Cleared at the first unit of a type only: two PPS in one access unit are both kept, and
        // a lone PPS leaves the older SPS in place.
        if (!seen[slot])
            kept_[slot].clear();
        seen[slot] = true;
        kept_[slot].emplace_back(unit.data, unit.data + unit.size);
    }
}

bool ParameterSets::HasStreamStart() const {
    return !kept_[codec_ == VideoCodec::H264 ? 1 : 0].empty();
}

void ParameterSets::AppendTo(std::vector<uint8_t> &out) const {
    for (const auto &slot : kept_) {
        for (const auto &unit : slot)
            AppendUnit(out, unit.data(), unit.size());
    }
}

std::vector<uint8_t> BuildAccessUnit(VideoCodec codec, const uint8_t *data, size_t size,
                                     bool keyFrame, ParameterSets &sets) {
    const std::vector<NalUnit> units = SplitAnnexB(data, size);
    if (units.empty())
        return std::vector<uint8_t>(data, data + size);
    // Learning comes before the prepend test, so a key frame whose sets follow some other unit
    // gets its own sets in front, not older ones.
    sets.Learn(units);

    std::vector<uint8_t> out;
    out.reserve(size + 64);
    const bool prepend = keyFrame && NalType(codec, units.front()) != StreamStartType(codec) &&
                         sets.HasStreamStart();
    if (prepend)
        sets.AppendTo(out);
    for (const NalUnit &unit : units) {
        const int type = NalType(codec, unit);
        const bool parameterSet =
            codec == VideoCodec::H264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
        if (prepend && parameterSet)
            continue;  // already in front
        AppendUnit(out, unit.data, unit.size);
    }
    return out;
}
