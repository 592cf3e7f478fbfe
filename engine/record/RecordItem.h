// RecordItem.h - one frame on its way to a record's file, and the stream's
// description the record was started with.
#pragma once

#include <cstdint>

#include "engine/input/SharedBytes.h"

namespace viz {

struct RecordItem {
    // ParameterSets: an earlier key frame, read for its parameter sets only.
    enum class Kind { Video, Audio, ParameterSets };
    Kind kind = Kind::Video;
    bool keyFrame = false;
    bool carriesStreamStart = false;  // a video frame's SPS (VPS for H.265) before its first slice
    int64_t timeMs = 0;               // the host's wordA, unwrapped past 2^32
    SharedBytes data;
};

struct StreamFormat {
    uint16_t videoCoder = 0;  // RY_VIDEO_CODER_*
    uint16_t audioCoder = 0;  // RY_AUDIO_CODER_*, 0 means G.711 A-law
    int frameRate = 25;
    int width = 0;
    int height = 0;
};

// Unwraps the 32-bit millisecond timestamps of one stream.
class TimeUnwrapper {
public:
    int64_t operator()(uint32_t wordA) {
        if (!started_) {
            started_ = true;
            last_ = wordA;
            time_ = wordA;
            return time_;
        }
        time_ += static_cast<int32_t>(wordA - last_);
        last_ = wordA;
        return time_;
    }

private:
    bool started_ = false;
    uint32_t last_ = 0;
    int64_t time_ = 0;
};

}  // namespace viz
