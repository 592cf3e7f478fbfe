/*
 * Copies the host's parameter block into RecordSettings and gives the muxer name for a container.
 * The path is checked first, its extension picks the container, and the three words behind the
 * path's 1024 bytes hold the other options. A refused path returns early and may leave the
 * settings partly filled.
 */
#include "engine/record/RecordSettings.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "VEDAVizozuDefs.h"

namespace viz {
namespace {

constexpr size_t kPathBytes = 1024;
constexpr size_t kDefaultBufferKb = 16384;
constexpr size_t kMinBufferKb = 256;
constexpr size_t kMaxBufferKb = 262144;

// Case is ignored and something must stand before the extension: "a.TS" matches ".ts", but ".ts"
// alone does not.
bool endsWith(const std::string &path, const char *extension) {
    const size_t length = std::strlen(extension);
    return path.size() > length && strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

}  // namespace

int32_t readRecordSettings(const void *params, const uint32_t *content, RecordSettings &settings) {
    if (params == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    const auto *bytes = static_cast<const char *>(params);
    // The search stays inside the path field, so a path with no terminating zero there is refused.
    const void *end = std::memchr(bytes, 0, kPathBytes);
    if (end == nullptr) {
        return RY_E_RECORD_PATH;
    }
    settings.path.assign(bytes, static_cast<const char *>(end));
    const std::string name = settings.path.substr(settings.path.find_last_of('/') + 1);
    if (endsWith(name, ".ts")) {
        settings.container = Container::MpegTs;
    } else if (endsWith(name, ".mkv")) {
        settings.container = Container::Matroska;
    } else if (endsWith(name, ".mp4")) {
        settings.container = Container::Mp4;
    } else {
        return RY_E_RECORD_PATH;
    }
    uint32_t words[3];
    std::memcpy(words, bytes + kPathBytes, sizeof words);
    settings.syncAtKeyFrames = words[0] == 1;
    settings.videoOnly = (content != nullptr ? *content : words[1]) == RY_RECORD_CONTENT_VIDEO_ONLY;
    // Zero selects 16384 KB; other sizes are clamped, so 100 becomes 256 KB, or 262144 bytes.
    const size_t kb =
        words[2] == 0 ? kDefaultBufferKb : std::clamp<size_t>(words[2], kMinBufferKb, kMaxBufferKb);
    settings.bufferBytes = kb * 1024;
    return RY_OK;
}

const char *muxerName(Container container) {
    switch (container) {
    case Container::Matroska:
        return "matroska";
    case Container::Mp4:
        return "mp4";
    default:
        return "mpegts";
    }
}

}  // namespace viz
