/*
 * Moves queued frames to a file on a writer thread. push puts items into a buffer bounded in bytes
 * and count, run takes them out and feeds the muxer, and end lets run drain the rest before it
 * closes the file. Both sides share the queue, flags and status under mutex_, which run releases
 * while it writes. A finished record is joined by its caller or by a background thread that owns
 * it meanwhile.
 */
#include "engine/record/Recorder.h"

#include <atomic>
#include <chrono>
#include <list>
#include <thread>

#include "VEDAVizozuDefs.h"
#include "engine/record/RecordMuxer.h"

namespace viz {
namespace {

constexpr size_t kMaxItems = 8192;
// The writer looks for frames this often: waking it for each frame would put
// a thread switch on the frame path. A buffer half full wakes it at once.
constexpr std::chrono::milliseconds kWritePeriod{20};

// RY_E_BUSY arrives here only when run puts it in place of RY_OK for a record ended as too slow.
int32_t messageOf(int32_t status) {
    switch (status) {
    case RY_OK:
        return RY_MSG_RECORD_FINISHED;
    case RY_E_RECORD_DISK_FULL:
        return RY_MSG_RECORD_DISK_FULL;
    case RY_E_RECORD_EMPTY:
        return RY_MSG_RECORD_EMPTY;
    case RY_E_BUSY:
        return RY_MSG_RECORD_TOO_SLOW;
    default:
        return RY_MSG_RECORD_WRITE_ERROR;
    }
}

class BackgroundFinisher {
public:
    static BackgroundFinisher &instance() {
        static BackgroundFinisher finisher;
        return finisher;
    }
    ~BackgroundFinisher() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Job &job : jobs_) {
            job.thread.join();
        }
    }
    // Joins the threads that have finished before adding one, so the list does not grow with every
    // record ever closed.
    void adopt(std::shared_ptr<Recorder> recorder) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto job = jobs_.begin(); job != jobs_.end();) {
            if (*job->done) {
                job->thread.join();
                job = jobs_.erase(job);
            } else {
                ++job;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        jobs_.push_back(Job{std::thread([recorder = std::move(recorder), done]() mutable {
                                (void)recorder->wait();
                                // The reference is dropped before the flag is set, so if it is the
                                // last one the recorder is destroyed on this thread, and a join
                                // after the flag is short.
                                recorder.reset();
                                *done = true;
                            }),
                            done});
    }

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::list<Job> jobs_;
};

}  // namespace

// The target runs under the lock, so once detach returns no message is in progress and none
// follows. The target must not call send or detach on this notifier, as the mutex is not
// recursive.
void RecordNotifier::send(int32_t code, intptr_t third) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_) {
        target_(code, third);
    }
}

void RecordNotifier::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = nullptr;
}

int32_t Recorder::start(const RecordSettings &settings, const StreamFormat &format,
                        std::shared_ptr<RecordNotifier> notifier,
                        std::shared_ptr<Recorder> &started) {
    std::shared_ptr<Recorder> recorder;
    try {
        recorder = std::make_shared<Recorder>(settings, format, std::move(notifier));
    } catch (const std::bad_alloc &) {
        return RY_E_NO_MEMORY;
    }
    const int32_t status = recorder->file_.create(settings.path);
    if (status != RY_OK) {
        return status;
    }
    try {
        // The thread gets a plain pointer: a shared one would keep the recorder alive from its own
        // writer. The destructor waits for the thread instead, so the pointer stays valid while
        // run uses it.
        recorder->writer_.start([raw = recorder.get()] { raw->run(); });
    } catch (const std::exception &) {  // no memory, or no thread to be had
        recorder->file_.close(true);
        return RY_E_NO_MEMORY;
    }
    started = std::move(recorder);
    return RY_OK;
}

Recorder::Recorder(const RecordSettings &settings, const StreamFormat &format,
                   std::shared_ptr<RecordNotifier> notifier)
    : settings_(settings),
      format_(format),
      notifier_(std::move(notifier)) {}

Recorder::~Recorder() {
    end();
    (void)wait();
}

void Recorder::setVideoCoder(uint16_t coder) {
    std::lock_guard<std::mutex> lock(mutex_);
    format_.videoCoder = coder;
}

// The item is moved from only when the answer is Taken; otherwise the caller still has its data.
Recorder::Push Recorder::push(RecordItem &item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ending_ || failed_) {
        return Push::Ended;
    }
    // With bufferBytes 1000 and 900 queued, an item of 100 is taken and one of 101 is Full. An
    // item larger than the whole buffer is refused even when nothing is queued.
    if (items_.size() >= kMaxItems || bytes_ + item.data.size() > settings_.bufferBytes) {
        return Push::Full;
    }
    bytes_ += item.data.size();
    items_.push_back(std::move(item));
    if (bytes_ > settings_.bufferBytes / 2 || items_.size() > kMaxItems / 2) {
        wake_.notify_one();
    }
    return Push::Taken;
}

// The first call decides the reason: a later plain end(), as finishRecorder makes, does not erase
// tooSlow_.
void Recorder::end(bool tooSlow) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ending_) {
        ending_ = true;
        tooSlow_ = tooSlow;
    }
    wake_.notify_one();
}

int32_t Recorder::wait() {
    {
        // The join has its own mutex because run needs mutex_ to finish; holding that one here
        // would deadlock.
        std::lock_guard<std::mutex> join(joinMutex_);
        writer_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

bool Recorder::ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ending_ || failed_;
}

int32_t Recorder::status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void Recorder::run() {
    std::unique_ptr<RecordMuxer> muxer;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (items_.empty()) {
            if (ending_) {
                break;  // everything queued is written
            }
            wake_.wait_for(lock, kWritePeriod);
            continue;
        }
        RecordItem item = std::move(items_.front());
        items_.pop_front();
        // The item leaves the count before it is written, so the bound covers waiting items, not
        // the one in the writer's hands.
        bytes_ -= item.data.size();
        if (!muxer) {
            // Built at the first item rather than at the start, so that setVideoCoder can still
            // change format_ until then.
            muxer = std::make_unique<RecordMuxer>(settings_, format_, file_);
        }
        // The write happens off the lock, which is what keeps push from waiting for the disk.
        lock.unlock();
        const int32_t status = muxer->add(item);
        const bool audioLost = muxer->takeAudioLost();
        item = RecordItem{};
        if (audioLost && notifier_) {
            notifier_->send(RY_MSG_RECORD_AUDIO_LOST, format_.audioCoder);
        }
        lock.lock();
        if (status != RY_OK) {
            // The file cannot take more: what was written stays, the rest
            // of the buffer is dropped and the record takes nothing more.
            failed_ = true;
            status_ = status;
            items_.clear();
            bytes_ = 0;
            break;
        }
    }
    const bool tooSlow = tooSlow_;
    lock.unlock();
    int32_t status = RY_OK;
    int64_t frames = 0;
    if (!muxer) {
        status = RY_E_RECORD_EMPTY;
    } else {
        status = muxer->finish();
        frames = muxer->videoFrames();
        muxer.reset();
    }
    // A record that ends before any frame reached its file leaves no file:
    // one without a key frame, or one whose first writes failed.
    file_.close(status == RY_E_RECORD_EMPTY || (status != RY_OK && !file_.holdsFrames()));
    // Only a success turns into RY_E_BUSY; a real failure is reported as itself even if the buffer
    // also filled.
    if (status == RY_OK && tooSlow) {
        status = RY_E_BUSY;
    }
    lock.lock();
    status_ = status;
    lock.unlock();
    // The message goes out after the status is stored and the lock released, so a target that asks
    // for status() gets the final one.
    if (notifier_) {
        notifier_->send(messageOf(status), status == RY_OK ? static_cast<intptr_t>(frames) : 0);
    }
}

void finishInBackground(std::shared_ptr<Recorder> recorder) {
    recorder->end();
    BackgroundFinisher::instance().adopt(std::move(recorder));
}

int32_t finishRecorder(std::shared_ptr<Recorder> recorder, bool background) {
    if (background) {
        // Read before the recorder is handed over, since the move leaves this pointer empty.
        const int32_t status = recorder->status();
        finishInBackground(std::move(recorder));
        return status;
    }
    recorder->end();
    return recorder->wait();
}

}  // namespace viz
