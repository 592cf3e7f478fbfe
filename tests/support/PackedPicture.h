// PackedPicture.h - the planes of a decode callback's picture record copied
// one after the other without row padding (Y, then U, then V), the layout
// av_image_copy_to_buffer gives a plain decode with alignment 1.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "VEDAVizozuDefs.h"

namespace rytest {

inline size_t bytesPerSample(const RyPicture &picture) {
    return picture.format >= RY_PICTURE_YUV420P10 && picture.format <= RY_PICTURE_YUV444P10 ? 2 : 1;
}

inline std::vector<uint8_t> packedPlanes(const void *record) {
    RyPicture picture;
    std::memcpy(&picture, record, sizeof picture);
    std::vector<uint8_t> packed;
    for (int32_t p = 0; p < picture.planeCount && p < 4; ++p) {
        const RyPicturePlane &plane = picture.planes[p];
        const size_t row = static_cast<size_t>(plane.width) * bytesPerSample(picture);
        for (int32_t y = 0; y < plane.rows; ++y) {
            const uint8_t *line = plane.data + static_cast<ptrdiff_t>(y) * plane.stride;
            packed.insert(packed.end(), line, line + row);
        }
    }
    return packed;
}

}  // namespace rytest
