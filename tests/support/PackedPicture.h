// PackedPicture.h - the planes of a decode callback's picture record copied
// one after the other without row padding (Y, then U, then V), the layout
// av_image_copy_to_buffer gives a plain decode with alignment 1.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <string>

#include "TestMedia.h"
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

// MD5 of an 8-bit 4:2:0 picture record's planes laid out as NV12 (Y, then U
// and V interleaved), as the published lists of the shared streams are;
// "bad size" for any other layout.
inline std::string nv12Hash(const void *record) {
    RyPicture picture;
    std::memcpy(&picture, record, sizeof picture);
    const std::vector<uint8_t> planes = packedPlanes(record);
    const size_t w = static_cast<size_t>(picture.width), h = static_cast<size_t>(picture.height);
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (picture.format != RY_PICTURE_YUV420P || planes.size() != w * h + 2 * cw * ch) {
        return "bad size";
    }
    std::vector<uint8_t> nv12(planes.begin(), planes.begin() + static_cast<ptrdiff_t>(w * h));
    const uint8_t *u = planes.data() + w * h;
    const uint8_t *v = u + cw * ch;
    for (size_t i = 0; i < cw * ch; ++i) {
        nv12.push_back(u[i]);
        nv12.push_back(v[i]);
    }
    return md5Hex(nv12.data(), nv12.size());
}

}  // namespace rytest
