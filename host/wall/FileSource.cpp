/*
 * Plays a file as a wall input at the speed its timestamps ask for: each video frame is read,
 * shifted in time if the file has been rewound, and held back until it is due. The timing fields
 * belong to the feed thread alone, while the end and its reason are shared under the mutex. A stop
 * from another thread wakes a frame that is still waiting, and that frame is then not delivered.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "WallSource.h"

namespace {

using Clock = std::chrono::steady_clock;

// A timestamp jump beyond this is a discontinuity, not a wait.
constexpr int64_t kMaxWaitMs = 2000;

class FileSource final : public WallSource {
public:
    // info_ is read from the member reader_, as the parameter has been emptied by the move. This
    // relies on reader_ being declared before info_.
    FileSource(std::string path, bool loop, std::unique_ptr<StreamReader> reader)
        : path_(std::move(path)),
          loop_(loop),
          reader_(std::move(reader)),
          info_(reader_->Info()) {}

    int Next(StreamFrame &frame) override {
        for (;;) {
            if (stopped_.load())
                return 0;
            std::string error;
            const int rc = reader_->Next(frame, error);
            if (rc > 0 && frame.audio)
                continue;  // the wall plays no sound
            if (rc > 0) {
                if (rewound_) {
                    // The next round goes on one frame interval after the last frame,
                    // so that the timestamps keep rising.
                    rewound_ = false;
                    // With lastMs_ at 9960, 25 frames/s and a first frame at 0, the offset is 9960
                    // + 40 - 0 = 10000. The smaller of the two times is subtracted so that neither
                    // falls behind the last round. The offset is set and not added up, since
                    // lastMs_ already includes the earlier one.
                    offsetMs_ = lastMs_ + 1000 / std::max(1, info_.frameRate) -
                                std::min<int64_t>(frame.decodeMs, frame.timestampMs);
                }
                frame.timestampMs = static_cast<uint32_t>(frame.timestampMs + offsetMs_);
                frame.decodeMs += offsetMs_;
                lastMs_ = std::max(lastMs_, std::max<int64_t>(frame.decodeMs, frame.timestampMs));
                return Pace(frame.decodeMs) ? 1 : 0;
            }
            // A read error ends the input even when it loops; the end of the file does so only
            // without looping or when the rewind fails.
            if (rc < 0 || !loop_ || !reader_->Rewind(error)) {
                std::lock_guard<std::mutex> lock(mutex_);
                problem_ = error;
                ended_ = true;
                return 0;
            }
            rewound_ = true;
        }
    }

    void Stop() override {
        // The lock keeps the flag from changing between Pace's test of it and its sleep. Without
        // it the wake-up could be missed and the stop would wait for the frame's due time.
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        wake_.notify_all();
    }

    WallState State() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_ ? WallState::Ended : WallState::Playing;
    }

    StreamInfo Info() const override { return info_; }

    std::string Problem() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return problem_;
    }

private:
    // Waits until the frame is due; false when stopped meanwhile.
    bool Pace(int64_t ms) {
        const auto now = Clock::now();
        if (firstMs_ < 0) {
            firstMs_ = ms;
            origin_ = now;
        }
        // Due times count from a fixed anchor, so late wake-ups do not add up: with the anchor at
        // 0 ms, the frame at 400 is due 400 ms after origin_. A frame already late has a target in
        // the past and passes at once.
        const auto target = origin_ + std::chrono::milliseconds(ms - firstMs_);
        if (ms < firstMs_ || target - now > std::chrono::milliseconds(kMaxWaitMs)) {
            // A jump in the timestamps: carry on from here at the stream's pace.
            firstMs_ = ms;
            // With the anchor moved to this frame its target is now, so it goes out without a wait
            // and the next ones are timed from it.
            origin_ = now;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_until(lock, origin_ + std::chrono::milliseconds(ms - firstMs_),
                         [&] { return stopped_.load(); });
        return !stopped_.load();
    }

    const std::string path_;
    const bool loop_;
    std::unique_ptr<StreamReader> reader_;
    const StreamInfo info_;
    int64_t offsetMs_ = 0;
    bool rewound_ = false;  // the file started again: the offset is set at its first frame
    int64_t lastMs_ = 0;
    int64_t firstMs_ = -1;
    Clock::time_point origin_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopped_{false};
    bool ended_ = false;
    std::string problem_;
};

}  // namespace

const char *WallStateName(WallState state) {
    switch (state) {
    case WallState::Connecting:
        return "connecting";
    case WallState::Playing:
        return "playing";
    case WallState::Stalled:
        return "stalled";
    case WallState::Reconnecting:
        return "reconnecting";
    case WallState::Ended:
        return "ended";
    }
    return "?";
}

std::unique_ptr<WallSource> OpenFileSource(const std::string &path, bool loop, std::string &error) {
    std::unique_ptr<StreamReader> reader = StreamReader::Open(path, error);
    if (!reader)
        return nullptr;
    return std::make_unique<FileSource>(path, loop, std::move(reader));
}
