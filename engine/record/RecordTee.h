// RecordTee.h - the record of a playing port: a tee of the frames its input
// queue takes, sharing the queue's copy of each. It keeps references to the
// frames since the last key frame, so that a record starts from the key
// frame before it and its file plays from its first picture.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "RYDisplay.h"
#include "engine/record/Recorder.h"

namespace viz {

class RecordTee {
public:
    RecordTee(const MediaInfo &info, RecordNotifier::Target messages);
    ~RecordTee();
    RecordTee(const RecordTee &) = delete;
    RecordTee &operator=(const RecordTee &) = delete;

    // The frame path: a video frame the queue took, with whether the
    // stream's first parameter set (SPS, or VPS for H.265) comes before its
    // first slice, as the port's scan found; an audio frame.
    void video(SharedBytes data, bool keyFrame, uint32_t wordA, bool carriesStreamStart);
    void audio(const void *data, int32_t length, uint32_t wordA);

    // RY_StartRecord; `content` is its third argument (word 257).
    int32_t start(const void *params, uint32_t content);
    // RY_StopRecord: waits for the file unless `background`.
    int32_t stop(bool background);
    // The port closes: its record, if any, is finished; no message follows.
    void close();

private:
    void keep(RecordItem &item);  // under the lock

    const StreamFormat format_;
    const std::shared_ptr<RecordNotifier> notifier_;
    std::mutex mutex_;
    TimeUnwrapper unwrap_;
    std::deque<RecordItem> sinceKeyFrame_;
    size_t keptBytes_ = 0;
    bool keyFrameKept_ = false;
    SharedBytes parameterSource_;       // the last key frame that carried parameter sets
    bool parameterSourceKept_ = false;  // it is the kept group's own key frame
    std::shared_ptr<Recorder> recorder_;
};

}  // namespace viz
