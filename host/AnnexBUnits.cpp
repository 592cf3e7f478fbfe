/*
 * Splits Annex B data into units and writes them back behind uniform four-byte start codes.
 * BuildAccessUnit also feeds the caller's parameter sets, which persist between calls, so a key
 * frame can get sets that arrived in earlier data.
 */
#include "AnnexBUnits.h"

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void AppendUnit(std::vector<uint8_t> &out, const uint8_t *data, size_t size) {
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), data, data + size);
}

}  // namespace

std::vector<rycodec::NalUnit> SplitAnnexB(rycodec::Coding coding, const uint8_t *data,
                                          size_t size) {
    std::vector<rycodec::NalUnit> units;
    rycodec::NalUnit unit{};
    const rycodec::NalUnit *from = nullptr;
    while (rycodec::nextNalUnit(coding, data, size, from, unit)) {
        if (unit.size > 0)
            units.push_back(unit);
        // The unit just found is where the next search resumes, so empty ones must advance it too.
        from = &unit;
    }
    return units;
}

std::vector<uint8_t> BuildAccessUnit(rycodec::Coding coding, const uint8_t *data, size_t size,
                                     bool keyFrame, rycodec::ParameterSets &sets) {
    const std::vector<rycodec::NalUnit> units = SplitAnnexB(coding, data, size);
    if (units.empty())
        return std::vector<uint8_t>(data, data + size);
    // Learning comes first so that sets carried by this access unit are already known when has and
    // appendTo run.
    sets.learn(data, size);

    const unsigned streamStart = rycodec::streamStartSet(coding);
    std::vector<uint8_t> out;
    out.reserve(size + 64);
    // When no stream start set is known yet, the key frame keeps its own order.
    const bool prepend = keyFrame &&
                         rycodec::parameterSetBit(coding, units.front().type) != streamStart &&
                         sets.has(streamStart);
    if (prepend)
        sets.appendTo(out);
    for (const rycodec::NalUnit &unit : units) {
        if (prepend && rycodec::parameterSetBit(coding, unit.type) != 0)
            continue;  // already in front
        AppendUnit(out, unit.data, unit.size);
    }
    return out;
}
