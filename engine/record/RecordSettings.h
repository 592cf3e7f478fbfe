// RecordSettings.h - what a record takes from the host's 1036-byte
// RecordParams, copied, since the host's block lives only during the call.
#pragma once

#include <cstdint>
#include <string>

namespace viz {

enum class Container { MpegTs, Matroska, Mp4 };

struct RecordSettings {
    std::string path;
    Container container = Container::MpegTs;
    bool syncAtKeyFrames = false;  // word 256
    bool videoOnly = false;        // word 257
    size_t bufferBytes = 0;        // word 258
};

// Reads the block; RY_OK, or RY_E_BAD_ARGUMENT (null) or RY_E_RECORD_PATH.
// `content` replaces word 257 (RY_StartRecord passes it apart).
int32_t readRecordSettings(const void *params, const uint32_t *content, RecordSettings &settings);

// The muxer's name of the container, as libavformat knows it.
const char *muxerName(Container container);

}  // namespace viz
