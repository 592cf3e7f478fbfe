// AnnexB.h - the little of H.264/H.265 byte streams a record must see on
// the frame path itself, where no libavcodec parser runs: whether a frame
// begins with a start code, and whether a key frame carries its parameter
// sets (only the units before its first picture unit are looked at).
#pragma once

#include <cstddef>
#include <cstdint>

namespace viz {

inline bool startsWithStartCode(const uint8_t *data, size_t size) {
    return size >= 4 && data[0] == 0 && data[1] == 0 &&
           (data[2] == 1 || (data[2] == 0 && data[3] == 1));
}

// True when a sequence parameter set (H.264) or a video parameter set
// (H.265) comes before the frame's first picture unit.
inline bool carriesParameterSets(const uint8_t *data, size_t size, bool h265) {
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const uint8_t header = data[i + 3];
        if (h265) {
            const int type = (header >> 1) & 0x3f;
            if (type == 32) {
                return true;
            }
            if (type < 32) {
                return false;  // a picture unit
            }
        } else {
            const int type = header & 0x1f;
            if (type == 7) {
                return true;
            }
            if (type >= 1 && type <= 5) {
                return false;
            }
        }
        i += 3;
    }
    return false;
}

}  // namespace viz
