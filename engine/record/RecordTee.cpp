#include "engine/record/RecordTee.h"

#include <new>

#include "VEDAVizozuDefs.h"

namespace viz {
namespace {

// A group of pictures longer than this is not kept: a record started in
// it waits for the next key frame.
constexpr size_t kMaxKeptBytes = RY_QUEUE_MAX_BYTES;
constexpr size_t kMaxKeptFrames = 1000;

StreamFormat formatOf(const MediaInfo &info) {
    StreamFormat format;
    format.videoCoder = info.videoCoder;
    format.audioCoder = info.audioCoder;
    format.frameRate = info.frameRate;
    format.width = info.width;
    format.height = info.height;
    return format;
}

}  // namespace

RecordTee::RecordTee(const MediaInfo &info, RecordNotifier::Target messages)
    : format_(formatOf(info)),
      notifier_(std::make_shared<RecordNotifier>(std::move(messages))) {}

RecordTee::~RecordTee() { close(); }

void RecordTee::keep(RecordItem &item) {
    if (item.kind == RecordItem::Kind::Video && item.keyFrame) {
        sinceKeyFrame_.clear();
        keptBytes_ = 0;
        keyFrameKept_ = true;
        // Streams that send their parameter sets once: the frame that had
        // them is kept (a reference) for records that start later.
        parameterSourceKept_ = item.carriesStreamStart;
        if (parameterSourceKept_) {
            parameterSource_ = item.data;
        }
    }
    if (keyFrameKept_) {
        if (sinceKeyFrame_.size() >= kMaxKeptFrames ||
            keptBytes_ + item.data.size() > kMaxKeptBytes) {
            sinceKeyFrame_.clear();
            keptBytes_ = 0;
            keyFrameKept_ = false;
        } else {
            keptBytes_ += item.data.size();
            sinceKeyFrame_.push_back(item);
        }
    }
    if (recorder_) {
        if (recorder_->push(item) == Recorder::Push::Full) {
            recorder_->end(true);  // the disk does not keep up: the record ends, playing goes on
        }
    }
}

void RecordTee::video(SharedBytes data, bool keyFrame, uint32_t wordA, bool carriesStreamStart) {
    RecordItem item;
    item.kind = RecordItem::Kind::Video;
    item.keyFrame = keyFrame;
    item.carriesStreamStart = carriesStreamStart;
    item.data = std::move(data);
    std::lock_guard<std::mutex> lock(mutex_);
    item.timeMs = unwrap_(wordA);
    keep(item);
}

void RecordTee::audio(const void *data, int32_t length, uint32_t wordA) {
    if (data == nullptr || length <= 0 || length > RY_QUEUE_MAX_BYTES) {
        return;
    }
    RecordItem item;
    item.kind = RecordItem::Kind::Audio;
    try {
        const auto *bytes = static_cast<const uint8_t *>(data);
        item.data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc &) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    item.timeMs = unwrap_(wordA);
    keep(item);
}

int32_t RecordTee::start(const void *params, uint32_t content) {
    RecordSettings settings;
    const int32_t read = readRecordSettings(params, &content, settings);
    if (read != RY_OK) {
        return read;
    }
    std::shared_ptr<Recorder> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recorder_) {
            if (!recorder_->ended()) {
                return RY_E_RECORD_RUNNING;
            }
            ended = std::move(recorder_);  // ended by itself, never stopped
        }
    }
    if (ended) {
        finishInBackground(std::move(ended));
    }
    // The file is made off the lock, which the frame path takes.
    std::shared_ptr<Recorder> recorder;
    const int32_t status = Recorder::start(settings, format_, notifier_, recorder);
    if (status != RY_OK) {
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recorder_) {
            // Another start won the race: this one leaves no file.
            recorder->end();
            return RY_E_RECORD_RUNNING;
        }
        recorder_ = recorder;
        if (!parameterSourceKept_ && !parameterSource_.empty()) {
            RecordItem sets;
            sets.kind = RecordItem::Kind::ParameterSets;
            sets.data = parameterSource_;
            (void)recorder_->push(sets);
        }
        for (const RecordItem &kept : sinceKeyFrame_) {
            RecordItem copy = kept;
            if (recorder_->push(copy) != Recorder::Push::Taken) {
                recorder_->end(true);
                break;
            }
        }
    }
    // Sent off the lock: the message takes the port's lock.
    notifier_->send(RY_MSG_RECORD_STARTED, 0);
    return RY_OK;
}

int32_t RecordTee::stop(bool background) {
    std::shared_ptr<Recorder> recorder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recorder = std::move(recorder_);
    }
    if (!recorder) {
        return RY_E_RECORD_NOT_RUNNING;
    }
    return finishRecorder(std::move(recorder), background);
}

void RecordTee::close() {
    notifier_->detach();
    (void)stop(false);
}

}  // namespace viz
