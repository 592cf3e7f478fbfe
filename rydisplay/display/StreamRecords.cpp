#include "display/StreamRecords.h"

#include "codec/AnnexB.h"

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
    return rycodec::startsPicture(rycodec::codingOf(coder), data, length);
}

MediaInfo recordOpenInfo(const StreamDescriptor &d) noexcept {
    MediaInfo info{};
    info.MediaType = static_cast<uint16_t>(d.MediaType & 0x3u);
    info.videoCoder = d.videoCoder;
    info.audioCoder = orDefault(d.audioCoder, 2);
    info.frameRate = orDefault(d.frameRate, 25);
    info.width = orDefault(d.width, 1280);
    info.height = orDefault(d.height, 720);
    return info;
}

}  // namespace ry
