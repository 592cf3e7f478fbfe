// StreamRecorder.h - the stream recorder (RY_OpenStreamRecord): a stream
// fed frame by frame into a file, without a port. Frames carry no key-frame
// mark, so the recorder finds key frames in the data itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "RYDisplay.h"
#include "engine/record/KeyFrameParser.h"
#include "engine/record/Recorder.h"

namespace viz {

class StreamRecorder {
public:
    // Creates the file; RY_OK or a recording status, nothing created then.
    static int32_t open(const void *params, const MediaInfo &info,
                        std::unique_ptr<StreamRecorder> &opened);

    int32_t input(const void *data, int32_t length, const MediaInfo &info);
    // Writes what is queued and ends the file: its status. With
    // `background`, returns at once with the status so far.
    int32_t close(bool background);

private:
    StreamRecorder() = default;
    int32_t inputVideo(RecordItem &item, uint16_t coder);

    std::mutex mutex_;
    uint16_t coder_ = 0;  // 0 until the first key frame when the open gave none
    uint16_t audioCoder_ = 0;
    KeyFrameParser parser_;
    bool started_ = false;  // a key frame with parameter sets was taken
    TimeUnwrapper unwrap_;
    std::shared_ptr<Recorder> recorder_;
};

}  // namespace viz
