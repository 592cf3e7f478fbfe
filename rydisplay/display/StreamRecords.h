// StreamRecords.h - the player's MediaInfo built from the host's records, and
// the key-frame test on a live frame's data.
//
// Each builder starts from 28 zero bytes and sets only the fields its record
// carries; a default replaces a field only when the host's value is 0.
#pragma once

#include <cstdint>

#include "RYDisplay.h"

namespace ry {

// frameKind bits 0-1: the frame's MediaType; bits 2-6: the frame type.
constexpr uint16_t frameMediaType(uint32_t frameKind) noexcept {
    return static_cast<uint16_t>(frameKind & 0x3u);
}
constexpr uint16_t frameTypeOf(uint32_t frameKind) noexcept {
    return static_cast<uint16_t>((frameKind >> 2) & 0x1fu);
}
constexpr bool isVideoFrame(uint32_t frameKind) noexcept { return frameMediaType(frameKind) == 0; }

// The live stream's description: videoCoder 96 and audioCoder 2 by default.
MediaInfo liveOpenInfo(const StreamDescriptor &descriptor) noexcept;

// The update handed to RY_SetStreamInfo: only the frame rate.
MediaInfo frameRateUpdateInfo(uint16_t frameRate) noexcept;

// One recorded frame; audioCoder is the record's. Inline: it runs once per
// frame, and the live frame below is the same record with two more fields.
inline MediaInfo recordFrameInfo(const FrameHeader &f, uint16_t recordAudioCoder) noexcept {
    MediaInfo info{};
    info.videoCoder = f.coder;
    info.audioCoder = recordAudioCoder;
    info.frameType = frameTypeOf(f.frameKind);
    info.MediaType = frameMediaType(f.frameKind);
    info.wordA = f.wordA;
    info.wordB = f.wordB;
    return info;
}

// One live frame; audioCoder is the stream's.
inline MediaInfo liveFrameInfo(const FrameHeader &f, uint16_t streamAudioCoder,
                               bool keyFrame) noexcept {
    MediaInfo info = recordFrameInfo(f, streamAudioCoder);
    info.keyFrame = keyFrame ? 1 : 0;
    info.flagValue = f.frameFlag == 1 ? 4 : 0;
    return info;
}

// The recorded stream's description: 25 fps, 1280 x 720 and audioCoder 2 by
// default; no default for the video coder.
MediaInfo recordOpenInfo(const StreamDescriptor &descriptor) noexcept;

// Scans the units of a frame from the start (three- or four-byte start
// codes) up to its first slice: true when an H.264 SPS or H.265 VPS comes
// before it, or when it is an H.264 IDR or H.265 IRAP (types 16 to 21)
// slice. A unit counts only with a byte after its header within `length`;
// nothing past `length` is read.
bool unitsStartPicture(uint16_t streamVideoCoder, const uint8_t *data, size_t length) noexcept;

// Whether a live frame starts a decodable picture. The quick test first: its
// byte 4, the first after a four-byte start code, is an H.264 SPS (coder 96)
// or an H.265 VPS (coder 150), the length tested before the byte is read.
// Frames that begin with a delimiter or an SEI, or with three-byte start
// codes, pass by their units. Null data never passes. Inline: it runs once
// per frame.
inline bool passesKeyFrameTest(uint16_t streamVideoCoder, const FrameHeader &frame) noexcept {
    const auto *data = static_cast<const uint8_t *>(frame.data);
    if (data == nullptr || frame.dataLength <= 0) {
        return false;
    }
    switch (streamVideoCoder) {
    case RY_CODER_H264:
        if (frame.dataLength > 5 && (data[4] & 0x1fu) == 7) {
            return true;
        }
        break;
    case RY_CODER_H265:
        if (frame.dataLength > 6 && (data[4] & 0x7eu) == 0x40) {
            return true;
        }
        break;
    default:
        return false;
    }
    return unitsStartPicture(streamVideoCoder, data, static_cast<size_t>(frame.dataLength));
}

}  // namespace ry
