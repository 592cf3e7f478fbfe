// AnnexBUnits.h - the NAL units of one Annex B access unit (three- or
// four-byte start codes) and what the input needs to know of them: whether
// the frame starts a picture the decoder can begin with, and which
// parameter sets it carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viz {

enum class NalCoding { H264, H265 };

struct NalUnit {
    const uint8_t *data;  // the unit header, just after the start code
    size_t size;          // up to the next start code or the end of the data
    int type;
};

// The unit after the one ending at `from` (a null `from` starts at the
// beginning). False when no further start code is found. A unit never
// reaches past `size`; the zero bytes of a following start code are not
// part of it.
bool nextNalUnit(NalCoding coding, const uint8_t *data, size_t size, const NalUnit *from,
                 NalUnit &unit);

// A slice of a picture (H.264 types 1 to 5, H.265 VCL types 0 to 31).
constexpr bool isSlice(NalCoding coding, int type) {
    return coding == NalCoding::H265 ? type < 32 : type >= 1 && type <= 5;
}

// Parameter-set kinds as bits.
enum ParameterSetBits : unsigned { kVps = 1u, kSps = 2u, kPps = 4u };

// 0 for a unit that is not a parameter set.
unsigned parameterSetBit(NalCoding coding, int type);

// The parameter sets a decoder needs before a picture of the coding.
constexpr unsigned requiredParameterSets(NalCoding coding) {
    return coding == NalCoding::H265 ? (kVps | kSps | kPps) : (kSps | kPps);
}

struct AccessUnitScan {
    bool randomAccess = false;   // the first picture is IDR (H.264) or IRAP (H.265)
    bool closedKey = false;      // IDR or BLA: no later picture refers to earlier ones
    unsigned parameterSets = 0;  // ParameterSetBits met before the first slice
    bool hasSlice = false;
};

// Reads the units up to the first slice only, so a frame costs a few bytes.
AccessUnitScan scanAccessUnit(NalCoding coding, const uint8_t *data, size_t size);

}  // namespace viz
