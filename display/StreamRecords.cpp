/*
 * Builds the player's stream descriptions from the host's records and walks the start codes of a
 * live frame to tell whether it opens a picture. The functions keep no state: the builders return
 * a fresh record by value, and the scan judges each frame on its own bytes.
 */
#include "display/StreamRecords.h"

namespace ry {
namespace {

constexpr uint16_t orDefault(uint16_t value, uint16_t fallback) noexcept {
    return value != 0 ? value : fallback;
}

}  // namespace

MediaInfo liveOpenInfo(const StreamDescriptor &d) noexcept {
    MediaInfo info{};
    info.MediaType = static_cast<uint16_t>(d.MediaType & 0x3u);
    info.videoCoder = orDefault(d.videoCoder, RY_CODER_H264);
    info.audioCoder = orDefault(d.audioCoder, 2);
    info.frameRate = d.frameRate;
    info.width = d.width;
    info.height = d.height;
    info.wordA = d.wordA;
    // Only the exact value 1 maps to 4; a streamFlag of 2 gives 0.
    info.flagValue = d.streamFlag == 1 ? 4 : 0;
    info.frameType = 1;
    return info;
}

MediaInfo frameRateUpdateInfo(uint16_t frameRate) noexcept {
    MediaInfo info{};
    info.frameRate = frameRate;
    return info;
}

bool unitsStartPicture(uint16_t coder, const uint8_t *data, size_t length) noexcept {
    const bool h265 = coder == RY_CODER_H265;
    const size_t headerBytes = h265 ? 2 : 1;
    size_t i = 0;
    while (i + 3 <= length) {
        if (data[i + 2] > 1) {
            i += 3;  // no start code can begin at i, i + 1 or i + 2
            continue;
        }
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            ++i;
            continue;
        }
        const size_t header = i + 3;
        // With 5 bytes and a start code at 0, header is 3: H.264 goes on (4 < 5), H.265 stops (5
        // is not below 5).
        if (header + headerBytes >= length) {
            return false;  // no byte after the unit header
        }
        const uint8_t byte = data[header];
        if (h265) {
            // Byte 0x40 gives type 32, and 0x26 gives 19; types above 32 fall through and the scan
            // goes on.
            const int type = (byte >> 1) & 0x3f;
            if (type == 32 || (type >= 16 && type <= 21)) {
                return true;
            }
            if (type < 32) {
                return false;  // the first slice, not a random access one
            }
        } else {
            // Byte 0x67 gives 7 and 0x41 gives 1.
            const int type = byte & 0x1f;
            if (type == 7 || type == 5) {
                return true;
            }
            if (type >= 1 && type <= 4) {
                return false;
            }
        }
        i = header + headerBytes;
    }
    return false;
}

MediaInfo recordOpenInfo(const StreamDescriptor &d) noexcept {
    MediaInfo info{};
    info.MediaType = static_cast<uint16_t>(d.MediaType & 0x3u);
    // Copied as it is: a 0 stays 0 here, unlike in liveOpenInfo.
    info.videoCoder = d.videoCoder;
    info.audioCoder = orDefault(d.audioCoder, 2);
    info.frameRate = orDefault(d.frameRate, 25);
    info.width = orDefault(d.width, 1280);
    info.height = orDefault(d.height, 720);
    return info;
}

}  // namespace ry
