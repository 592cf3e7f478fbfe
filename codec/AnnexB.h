// AnnexB.h - H.264 and H.265 byte streams as cameras send them: units behind
// three- or four-byte start codes, and what the display library, the engine,
// the host tool and the tests need to know of them: unit types, slices,
// parameter sets and whether an access unit starts a picture a decoder can
// begin with. Header-only and free of FFmpeg, for the display library too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "RYDisplay.h"

namespace rycodec {

enum class Coding { H264, H265 };

// H.265 for RY_CODER_H265, H.264 for anything else, as the records say.
constexpr Coding codingOf(uint32_t coder) {
    return coder == RY_CODER_H265 ? Coding::H265 : Coding::H264;
}

struct NalUnit {
    const uint8_t *data;  // the unit header, just after the start code
    size_t size;          // up to the next start code or the end of the data
    int type;
};

// Offset just past the next 00 00 01 at or after `at`, or 0 when none.
inline size_t afterStartCode(const uint8_t *data, size_t size, size_t at) {
    // Most units begin right where the search starts: no call for them.
    if (at + 4 <= size && data[at] == 0 && data[at + 1] == 0) {
        if (data[at + 2] == 1) {
            return at + 3;
        }
        if (data[at + 2] == 0 && data[at + 3] == 1) {
            return at + 4;
        }
    }
    while (at + 3 <= size) {
        const void *found = std::memchr(data + at + 2, 1, size - at - 2);
        if (found == nullptr) {
            return 0;
        }
        const size_t one = static_cast<size_t>(static_cast<const uint8_t *>(found) - data);
        if (data[one - 1] == 0 && data[one - 2] == 0) {
            return one + 1;
        }
        at = one - 1;
    }
    return 0;
}

constexpr int nalType(Coding coding, uint8_t header) {
    return coding == Coding::H265 ? (header >> 1) & 0x3f : header & 0x1f;
}

// Bytes of a unit header: the type and what comes with it.
constexpr size_t nalHeaderBytes(Coding coding) { return coding == Coding::H265 ? 2 : 1; }

// The unit after the one ending at `from` (a null `from` starts at the
// beginning). False when no further start code is found. A unit never
// reaches past `size`; the zero bytes of a following start code are not
// part of it.
inline bool nextNalUnit(Coding coding, const uint8_t *data, size_t size, const NalUnit *from,
                        NalUnit &unit) {
    if (data == nullptr) {
        return false;
    }
    const size_t at = from == nullptr ? 0 : static_cast<size_t>(from->data - data) + from->size;
    const size_t begin = afterStartCode(data, size, at);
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
    unit = NalUnit{data + begin, end - begin, nalType(coding, data[begin])};
    return true;
}

inline bool startsWithStartCode(const uint8_t *data, size_t size) {
    return size >= 4 && data[0] == 0 && data[1] == 0 &&
           (data[2] == 1 || (data[2] == 0 && data[3] == 1));
}

// A slice of a picture (H.264 types 1 to 5, H.265 VCL types 0 to 31).
constexpr bool isSlice(Coding coding, int type) {
    return coding == Coding::H265 ? type < 32 : type >= 1 && type <= 5;
}

// Parameter-set kinds as bits.
enum ParameterSetBits : unsigned { kVps = 1u, kSps = 2u, kPps = 4u };

// 0 for a unit that is not a parameter set.
constexpr unsigned parameterSetBit(Coding coding, int type) {
    if (coding == Coding::H265) {
        return type == 32 ? kVps : type == 33 ? kSps : type == 34 ? kPps : 0u;
    }
    return type == 7 ? kSps : type == 8 ? kPps : 0u;
}

// The parameter sets a decoder needs before a picture of the coding.
constexpr unsigned requiredParameterSets(Coding coding) {
    return coding == Coding::H265 ? (kVps | kSps | kPps) : (kSps | kPps);
}

// The set a stream begins with: the VPS (H.265) or the SPS (H.264).
constexpr unsigned streamStartSet(Coding coding) { return coding == Coding::H265 ? kVps : kSps; }

struct AccessUnitScan {
    bool randomAccess = false;   // the first picture is IDR (H.264) or IRAP (H.265)
    bool closedKey = false;      // IDR or BLA: no later picture refers to earlier ones
    unsigned parameterSets = 0;  // ParameterSetBits met before the first slice
    bool hasSlice = false;
};

// Reads the unit headers up to the first slice only, so a frame costs a few
// bytes whatever its size. A unit header with no byte after it in the data
// counts for nothing.
inline AccessUnitScan scanAccessUnit(Coding coding, const uint8_t *data, size_t size) {
    AccessUnitScan scan;
    if (data == nullptr) {
        return scan;
    }
    const size_t headerBytes = nalHeaderBytes(coding);
    size_t at = 0;
    while ((at = afterStartCode(data, size, at)) != 0 && at + headerBytes < size) {
        const int type = nalType(coding, data[at]);
        if (isSlice(coding, type)) {
            scan.hasSlice = true;
            if (coding == Coding::H265) {
                scan.randomAccess = type >= 16 && type <= 21;
                scan.closedKey = type >= 16 && type <= 20;
            } else {
                scan.randomAccess = scan.closedKey = type == 5;
            }
            break;
        }
        scan.parameterSets |= parameterSetBit(coding, type);
        at += headerBytes;
    }
    return scan;
}

// Whether a decoder can begin with the access unit: its first picture is a
// random access one, or the stream's first parameter set comes before it.
// The answer of scanAccessUnit, given at the first unit that decides it.
inline bool startsPicture(Coding coding, const uint8_t *data, size_t size) {
    if (data == nullptr) {
        return false;
    }
    const size_t headerBytes = nalHeaderBytes(coding);
    const unsigned streamStart = streamStartSet(coding);
    size_t at = 0;
    while ((at = afterStartCode(data, size, at)) != 0 && at + headerBytes < size) {
        const int type = nalType(coding, data[at]);
        if (isSlice(coding, type)) {
            return coding == Coding::H265 ? type >= 16 && type <= 21 : type == 5;
        }
        if (parameterSetBit(coding, type) == streamStart) {
            return true;
        }
        at += headerBytes;
    }
    return false;
}

}  // namespace rycodec
