/*
 * Walks the NAL units of an Annex B buffer without copying: the units returned point into the
 * caller's data, which must outlive them. nextNalUnit finds each unit between two start codes
 * found by afterStartCode, and scanAccessUnit chains those calls, gathering parameter sets until
 * the first slice.
 */
#include "engine/input/AnnexBUnits.h"

#include <cstring>

namespace viz {
namespace {

// Offset just past the next 00 00 01 at or after `at`, or 0 when none.
size_t afterStartCode(const uint8_t *data, size_t size, size_t at) {
    // memchr looks for the 01 that would end a start code. In 00 00 00 01 it is found at index 3,
    // two zeros precede it, and 4 is returned.
    while (at + 3 <= size) {
        const void *found = std::memchr(data + at + 2, 1, size - at - 2);
        if (found == nullptr) {
            return 0;
        }
        const size_t one = static_cast<size_t>(static_cast<const uint8_t *>(found) - data);
        if (data[one - 1] == 0 && data[one - 2] == 0) {
            return one + 1;
        }
        // The next search begins just past this 01, since memchr starts at at + 2.
        at = one - 1;
    }
    return 0;
}

int typeOf(NalCoding coding, uint8_t header) {
    return coding == NalCoding::H265 ? (header >> 1) & 0x3f : header & 0x1f;
}

}  // namespace

bool nextNalUnit(NalCoding coding, const uint8_t *data, size_t size, const NalUnit *from,
                 NalUnit &unit) {
    if (data == nullptr) {
        return false;
    }
    // `from` must come from this same buffer. It is read before `unit` is written, so both may be
    // the same object, as in scanAccessUnit.
    const size_t at = from == nullptr ? 0 : static_cast<size_t>(from->data - data) + from->size;
    const size_t begin = afterStartCode(data, size, at);
    // A start code at the very end has no header byte to read.
    if (begin == 0 || begin >= size) {
        return false;
    }
    size_t end = afterStartCode(data, size, begin);
    if (end == 0) {
        end = size;
    } else {
        end -= 3;
        while (end > begin && data[end - 1] == 0) {
            --end;  // the leading zero of a four-byte start code, or trailing zeros
        }
    }
    unit = NalUnit{data + begin, end - begin, typeOf(coding, data[begin])};
    return true;
}

unsigned parameterSetBit(NalCoding coding, int type) {
    if (coding == NalCoding::H265) {
        switch (type) {
        case 32:
            return kVps;
        case 33:
            return kSps;
        case 34:
            return kPps;
        default:
            return 0;
        }
    }
    switch (type) {
    case 7:
        return kSps;
    case 8:
        return kPps;
    default:
        return 0;
    }
}

AccessUnitScan scanAccessUnit(NalCoding coding, const uint8_t *data, size_t size) {
    AccessUnitScan scan;
    NalUnit unit{};
    const NalUnit *from = nullptr;
    while (nextNalUnit(coding, data, size, from, unit)) {
        from = &unit;
        if (isSlice(coding, unit.type)) {
            scan.hasSlice = true;
            if (coding == NalCoding::H265) {
                // H.265 type 21 (CRA) can start decoding, but pictures after it may refer to
                // earlier ones, so it sets randomAccess and not closedKey.
                scan.randomAccess = unit.type >= 16 && unit.type <= 21;
                scan.closedKey = unit.type >= 16 && unit.type <= 20;
            } else {
                scan.randomAccess = scan.closedKey = unit.type == 5;
            }
            break;
        }
        scan.parameterSets |= parameterSetBit(coding, unit.type);
    }
    return scan;
}

}  // namespace viz
