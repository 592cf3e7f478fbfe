// Recorder.h - one record being written: its file, and the writer thread
// that empties a bounded buffer of frames into it, so that whoever feeds
// the record never waits for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/base/EngineThread.h"
#include "engine/record/RecordFile.h"
#include "engine/record/RecordItem.h"
#include "engine/record/RecordSettings.h"

namespace viz {

// Where a record's messages go; detached when their receiver goes, since
// a record finishing in the background can outlive it.
class RecordNotifier {
public:
    using Target = std::function<void(int32_t code, intptr_t third)>;
    explicit RecordNotifier(Target target) : target_(std::move(target)) {}
    void send(int32_t code, intptr_t third);
    void detach();

private:
    std::mutex mutex_;
    Target target_;
};

class Recorder {
public:
    // Creates the file and starts the writer; RY_OK or the status of the
    // file's creation (nothing is left behind then).
    static int32_t start(const RecordSettings &settings, const StreamFormat &format,
                         std::shared_ptr<RecordNotifier> notifier,
                         std::shared_ptr<Recorder> &started);
    Recorder(const RecordSettings &settings, const StreamFormat &format,
             std::shared_ptr<RecordNotifier> notifier);
    ~Recorder();  // ends the record and waits for its file
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // The video coder, when it was not known at the start: before the
    // first frame.
    void setVideoCoder(uint16_t coder);

    enum class Push { Taken, Full, Ended };
    // Never waits for the disk. Full: the buffer's bound was reached and
    // the item stays with the caller. Ended: the record takes no more.
    Push push(RecordItem &item);

    // No more items: the writer writes what is queued and ends the file.
    // `tooSlow`: the record ends because its buffer filled.
    void end(bool tooSlow = false);
    // Returns once the file is finished; the record's status.
    int32_t wait();
    // Whether the record takes no more items.
    bool ended();
    // The status so far: a write error, or RY_OK.
    int32_t status();

private:
    void run();

    const RecordSettings settings_;
    StreamFormat format_;
    std::shared_ptr<RecordNotifier> notifier_;
    RecordFile file_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<RecordItem> items_;
    size_t bytes_ = 0;
    bool ending_ = false;
    bool tooSlow_ = false;
    bool failed_ = false;
    int32_t status_ = 0;

    std::mutex joinMutex_;
    EngineThread writer_;
};

// Records whose end was asked for from inside a callback finish here, on a
// thread of their own; the last are waited for when the library unloads.
void finishInBackground(std::shared_ptr<Recorder> recorder);

// Ends a record: waits until its file is complete and answers its outcome,
// or, in the background, answers the status so far at once.
int32_t finishRecorder(std::shared_ptr<Recorder> recorder, bool background);

}  // namespace viz
