#include "FeedLoop.h"

#include <string>
#include <thread>

#include "Interrupt.h"
#include "VEDAVizozuDefs.h"

namespace {

// How long one frame may be refused as busy before it counts as dropped.
constexpr auto kBusyLimit = std::chrono::seconds(20);
// A timestamp jump beyond this is a discontinuity, not a wait.
constexpr int64_t kMaxWaitMs = 2000;
// The end of playback: no new picture for this long, or the hard limit.
constexpr auto kDrainQuiet = std::chrono::milliseconds(2000);
constexpr auto kDrainLimit = std::chrono::seconds(20);

} // namespace

FeedLoop::FeedLoop(const Options &options, StreamReader &reader, LiveSession &session,
                   HostWindow *window, ProgressReport &progress)
    : options_(options), reader_(reader), session_(session), window_(window), progress_(progress) {
    if (auto factor = SpeedFactor(options.speed)) speed_ = *factor;
}

double FeedLoop::PlaySeconds() const {
    const auto end = counts_.shown > 0 ? lastPicture_ : Clock::now();
    return std::chrono::duration<double>(end - started_).count();
}

void FeedLoop::Sleep(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until && !stopRequested_) {
        Refresh();
        std::this_thread::sleep_for(std::min(duration, std::chrono::milliseconds(10)));
    }
}

void FeedLoop::Refresh() {
    if (window_ && !stopRequested_ && !window_->Poll()) stopRequested_ = true;
    if (Interrupted()) stopRequested_ = true;
    counts_.shown = session_.PicturesShown();
    if (counts_.shown != lastShown_) {
        lastShown_ = counts_.shown;
        lastPicture_ = Clock::now();
    }
    progress_.Update(counts_);
    if (!snapshotTaken_ && options_.snapshotAt > 0 &&
        counts_.shown >= static_cast<uint64_t>(options_.snapshotAt))
        TakeSnapshot();
}

bool FeedLoop::WaitForPictures(uint64_t count, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds quiet) {
    const auto start = Clock::now();
    const auto until = start + timeout;
    while (Clock::now() < until && !stopRequested_) {
        Refresh();
        if (counts_.shown >= count) return true;
        if (quiet.count() > 0 && Clock::now() - std::max(start, lastPicture_) > quiet) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool FeedLoop::FrameLimitReached() const {
    return options_.maxFrames > 0 && counts_.fed >= static_cast<uint64_t>(options_.maxFrames);
}

bool FeedLoop::ReadFrame() {
    const int rc = reader_.Next(frame_, readError_);
    if (rc < 0) readFailed_ = true;
    return rc > 0;
}

void FeedLoop::Pace() {
    if (options_.fast) return;
    const int64_t ms = frame_.decodeMs;
    if (firstMs_ < 0) {
        firstMs_ = ms;
        paceOrigin_ = Clock::now();
        return;
    }
    auto target = paceOrigin_ + std::chrono::microseconds(
                                    static_cast<int64_t>(static_cast<double>(ms - firstMs_) * 1000.0 / speed_));
    const auto now = Clock::now();
    if (target - now > std::chrono::milliseconds(kMaxWaitMs) || ms < firstMs_) {
        // A jump in the timestamps: carry on from here at the stream's pace.
        firstMs_ = ms;
        paceOrigin_ = now;
        return;
    }
    while (Clock::now() < target && !stopRequested_) {
        Refresh();
        std::this_thread::sleep_until(std::min(target, Clock::now() + std::chrono::milliseconds(10)));
    }
}

bool FeedLoop::FeedAudio() {
    // Audio frames are not counted as frames fed: those are the pictures'.
    const int32_t rc = session_.Input(frame_);
    ++audioFed_;
    if (rc < 0) {
        ++audioRefused_;
        lastAudioRefusal_ = rc;
    }
    Refresh();
    return !stopRequested_;
}

bool FeedLoop::Feed() {
    if (frame_.audio) return FeedAudio();
    const auto busySince = Clock::now();
    int32_t rc = session_.Input(frame_);
    while (rc == RY_E_BUSY && Clock::now() - busySince < kBusyLimit && !stopRequested_) {
        Refresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rc = session_.Input(frame_);
    }
    ++counts_.fed;
    if (rc < 0) ++counts_.dropped;
    Refresh();
    return !stopRequested_;
}

void FeedLoop::PauseAndStep() {
    // Let the pictures fed so far show; the decoder may hold the last few.
    WaitForPictures(counts_.fed - counts_.dropped, std::chrono::seconds(2),
                    std::chrono::milliseconds(300));
    const int32_t paused = session_.Control(RY_CTRL_PAUSE);
    uint64_t stepped = 0;
    for (int64_t i = 0; i < options_.stepCount && !stopRequested_ && !FrameLimitReached(); ++i) {
        // Each step shows the next frame, so feed it first.
        if (!ReadFrame()) break;
        const uint64_t before = session_.PicturesShown();
        if (!Feed()) break;
        session_.Control(RY_CTRL_STEP);
        if (WaitForPictures(before + 1, std::chrono::seconds(5))) ++stepped;
    }
    Sleep(std::chrono::milliseconds(options_.pauseMs));
    const int32_t resumed = session_.Control(RY_CTRL_RESUME);
    progress_.Note("paused after frame " + std::to_string(options_.pauseAt) + " (status " +
                   std::to_string(paused) + "), " + std::to_string(stepped) + " of " +
                   std::to_string(options_.stepCount) + " steps showed a picture, resumed (status " +
                   std::to_string(resumed) + ")");
    // The feed goes on at the stream's pace from here.
    firstMs_ = -1;
}

void FeedLoop::Drain() {
    const auto until = Clock::now() + kDrainLimit;
    while (Clock::now() < until && !stopRequested_) {
        Refresh();
        if (counts_.shown >= counts_.fed - counts_.dropped) break;
        if (counts_.shown > 0 && Clock::now() - lastPicture_ > kDrainQuiet) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool FeedLoop::TakeSnapshot() {
    snapshotTaken_ = true;
    const auto until = Clock::now() + std::chrono::seconds(5);
    int32_t rc = session_.Snapshot(options_.snapshotPath);
    while (rc == RY_E_NO_PICTURE && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rc = session_.Snapshot(options_.snapshotPath);
    }
    if (rc != 0) {
        progress_.Note("snapshot to " + options_.snapshotPath + " failed: status " +
                       std::to_string(rc));
        snapshotFailed_ = true;
        return false;
    }
    progress_.Note("snapshot written to " + options_.snapshotPath + " after " +
                   std::to_string(counts_.shown) + " pictures");
    return true;
}

int FeedLoop::Run() {
    started_ = Clock::now();
    lastPicture_ = started_;
    progress_.Start();
    const std::string &speed = options_.speed;
    if (!speed.empty()) {
        const int32_t rc = session_.Control(RY_CTRL_SET_SPEED, speed);
        if (rc != 0) progress_.Note("speed " + speed + " not set: status " + std::to_string(rc));
    }
    bool paused = false;
    while (!stopRequested_) {
        if (FrameLimitReached()) break;
        if (!ReadFrame()) break;
        Pace();
        if (!Feed()) break;
        if (!paused && options_.pauseAt > 0 && counts_.fed >= static_cast<uint64_t>(options_.pauseAt)) {
            paused = true;
            PauseAndStep();
        }
    }
    if (!stopRequested_) Drain();
    if (!options_.snapshotPath.empty() && !snapshotTaken_) TakeSnapshot();
    progress_.Update(counts_, true);

    if (readFailed_) {
        progress_.Note(options_.input + ": " + readError_);
        return kExitBadFile;
    }
    if (counts_.fed == 0) {
        progress_.Note(options_.input + ": no video frames");
        return kExitBadFile;
    }
    return snapshotFailed_ ? kExitLibrary : kExitOk;
}
