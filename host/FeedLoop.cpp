#include "FeedLoop.h"

#include <algorithm>
#include <string>
#include <thread>

#include "Interrupt.h"
#include "StatusText.h"
#include "VEDAVizozuDefs.h"

namespace {

// How long one frame may be refused as busy before it counts as dropped.
constexpr auto kBusyLimit = std::chrono::seconds(20);
// A timestamp jump beyond this is a discontinuity, not a wait.
constexpr int64_t kMaxWaitMs = 2000;
// The end of playback: every picture came, or none for a short while (a
// decoder may hold its last few pictures), or the hard limit.
constexpr auto kDrainQuietMin = std::chrono::milliseconds(300);
constexpr auto kDrainLimit = std::chrono::seconds(20);

}  // namespace

FeedLoop::FeedLoop(const Options &options, StreamReader &reader, LiveSession &session,
                   HostWindow *window, ProgressReport &progress)
    : options_(options),
      reader_(reader),
      session_(session),
      window_(window),
      progress_(progress) {
    // Where SpeedFactor yields nothing, speed_ stays at 1.0 and Pace follows the timestamps as
    // they are.
    if (auto factor = SpeedFactor(options.speed))
        speed_ = *factor;
}

// Ends at the last picture, so the quiet time Drain waits out is not counted. The result means
// something only after Run has set started_.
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

// stopRequested_ is never cleared again, and a closed window is not polled a second time.
// lastPicture_ is the moment a new count is noticed, so it is only as exact as the caller's
// polling interval.
void FeedLoop::Refresh() {
    if (window_ && !stopRequested_ && !window_->Poll())
        stopRequested_ = true;
    if (Interrupted())
        stopRequested_ = true;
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
        if (counts_.shown >= count)
            return true;
        // Quiet is measured from the later of the call and the last picture, so an old picture
        // cannot end the wait at once. With quiet at 300 ms and one picture 250 ms after the
        // start, the wait gives up at about 550 ms.
        if (quiet.count() > 0 && Clock::now() - std::max(start, lastPicture_) > quiet)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Refused frames are part of counts_.fed and use up the limit too; a limit of 0 means none.
bool FeedLoop::FrameLimitReached() const {
    return options_.maxFrames > 0 && counts_.fed >= static_cast<uint64_t>(options_.maxFrames);
}

// The end of the stream and an error both return false; only readFailed_ tells them apart. Run
// looks at it after draining, so the pictures already fed still get shown.
bool FeedLoop::ReadFrame() {
    const int rc = reader_.Next(frame_, readError_);
    if (rc < 0)
        readFailed_ = true;
    return rc > 0;
}

// Times frames against a fixed origin and not against the frame before, so small delays do not add
// up. At speed 2, a frame stamped 400 ms after firstMs_ is due 200 ms after paceOrigin_.
void FeedLoop::Pace() {
    if (options_.fast)
        return;
    const int64_t ms = frame_.decodeMs;
    // A negative firstMs_ means there is no origin yet. PauseAndStep sets it back to -1, as
    // otherwise the paused time would make the next frames look late and they would be fed in a
    // burst.
    if (firstMs_ < 0) {
        firstMs_ = ms;
        paceOrigin_ = Clock::now();
        return;
    }
    auto target = paceOrigin_ + std::chrono::microseconds(static_cast<int64_t>(
                                    static_cast<double>(ms - firstMs_) * 1000.0 / speed_));
    const auto now = Clock::now();
    // The limit applies to the real waiting time, after the speed is worked in. A target already
    // in the past is no jump: the frame goes out at once and the feed catches up.
    if (target - now > std::chrono::milliseconds(kMaxWaitMs) || ms < firstMs_) {
        // A jump in the timestamps: carry on from here at the stream's pace.
        firstMs_ = ms;
        paceOrigin_ = now;
        return;
    }
    while (Clock::now() < target && !stopRequested_) {
        Refresh();
        std::this_thread::sleep_until(
            std::min(target, Clock::now() + std::chrono::milliseconds(10)));
    }
}

// Audio gets a single try, even when the queue is busy, so it never holds back the pictures. A
// refusal is counted but does not end the feed.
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
    if (frame_.audio)
        return FeedAudio();
    // A full queue has room again as soon as the decoder takes a frame: try
    // again after a few microseconds, then back off to at most 2 ms, so that
    // the retry never holds back a fast engine nor spins on a slow one.
    const auto busySince = Clock::now();
    auto lastRefresh = busySince;
    auto wait = std::chrono::microseconds(5);
    int32_t rc = session_.Input(frame_);
    while (rc == RY_E_BUSY && Clock::now() - busySince < kBusyLimit && !stopRequested_) {
        // Polling the window at every retry would slow down the short waits, so Refresh runs about
        // every 20 ms here.
        if (Clock::now() - lastRefresh > std::chrono::milliseconds(20)) {
            Refresh();
            lastRefresh = Clock::now();
        }
        std::this_thread::sleep_for(wait);
        // The sleeps run 5, 10, 20 and so on to 1280 microseconds, then stay at 2000 from the
        // tenth on.
        wait = std::min(wait * 2, std::chrono::microseconds(2000));
        rc = session_.Input(frame_);
    }
    // Counts frames offered, refused ones included; fed minus dropped is the number of pictures
    // that Drain and PauseAndStep wait for.
    ++counts_.fed;
    if (rc < 0) {
        ++counts_.dropped;
        lastRefusal_ = rc;
    }
    // No later frame of the stream can be taken either.
    if (rc == RY_E_UNSUPPORTED_CODER || rc == RY_E_BAD_HANDLE)
        fatal_ = rc;
    Refresh();
    return !stopRequested_ && fatal_ == 0;
}

void FeedLoop::PauseAndStep() {
    // Let the pictures fed so far show; the decoder may hold the last few.
    WaitForPictures(counts_.fed - counts_.dropped, std::chrono::seconds(2),
                    std::chrono::milliseconds(300));
    const int32_t paused = session_.Control(RY_CTRL_PAUSE);
    uint64_t stepped = 0;
    for (int64_t i = 0; i < options_.stepCount && !stopRequested_ && !FrameLimitReached(); ++i) {
        // Each step shows the next frame, so feed it first.
        if (!ReadFrame())
            break;
        const uint64_t before = session_.PicturesShown();
        if (!Feed())
            break;
        session_.Control(RY_CTRL_STEP);
        if (WaitForPictures(before + 1, std::chrono::seconds(5)))
            ++stepped;
    }
    Sleep(std::chrono::milliseconds(options_.pauseMs));
    const int32_t resumed = session_.Control(RY_CTRL_RESUME);
    progress_.Note("paused after frame " + std::to_string(options_.pauseAt) + " (" +
                   ResultText(paused) + "), " + std::to_string(stepped) + " of " +
                   std::to_string(options_.stepCount) + " steps showed a picture, resumed (" +
                   ResultText(resumed) + ")");
    // The feed goes on at the stream's pace from here.
    firstMs_ = -1;
}

void FeedLoop::Drain() {
    const auto start = Clock::now();
    const auto until = start + kDrainLimit;
    // Three frame intervals at the playing speed, for slow streams.
    const int rate = reader_.Info().frameRate > 0 ? reader_.Info().frameRate : 25;
    // At 25 frames a second and speed 1 the interval is 40 ms; three make 120 ms and the 300 ms
    // minimum holds. At speed 0.25 it is 160 ms, and the feed may stay quiet for 480 ms.
    const auto interval = std::chrono::milliseconds(static_cast<int64_t>(1000.0 / rate / speed_));
    const auto quiet = std::max<std::chrono::milliseconds>(kDrainQuietMin, 3 * interval);
    while (Clock::now() < until && !stopRequested_) {
        Refresh();
        if (counts_.shown >= counts_.fed - counts_.dropped)
            break;
        if (Clock::now() - std::max(start, lastPicture_) > quiet)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The flag is set before the attempt, so a failure is not tried again at the next Refresh. Only
// RY_E_NO_PICTURE is retried, for up to 5 seconds; other statuses end the attempt at once.
bool FeedLoop::TakeSnapshot() {
    snapshotTaken_ = true;
    const auto until = Clock::now() + std::chrono::seconds(5);
    int32_t rc = session_.Snapshot(options_.snapshotPath);
    while (rc == RY_E_NO_PICTURE && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rc = session_.Snapshot(options_.snapshotPath);
    }
    if (rc != 0) {
        progress_.Note("snapshot to " + options_.snapshotPath + " failed: " + StatusText(rc));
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
        if (rc != 0)
            progress_.Note("speed " + speed + " not set: " + StatusText(rc));
    }
    bool paused = false;
    while (!stopRequested_) {
        if (FrameLimitReached())
            break;
        if (!ReadFrame())
            break;
        Pace();
        if (!Feed())
            break;
        // fed stays at or above pauseAt from here on, so without the paused flag each later frame
        // would pause again.
        if (!paused && options_.pauseAt > 0 &&
            counts_.fed >= static_cast<uint64_t>(options_.pauseAt)) {
            paused = true;
            PauseAndStep();
        }
    }
    if (!stopRequested_ && fatal_ == 0)
        Drain();
    // Covers a snapshot path given without a position, and a position the stream never reached:
    // the picture is then taken at the end.
    if (!options_.snapshotPath.empty() && !snapshotTaken_ && counts_.shown > 0)
        TakeSnapshot();
    progress_.Update(counts_, true);

    // The order of these checks matters: a read error decides the status even when pictures were
    // shown, and an empty stream is reported before a missing picture.
    if (readFailed_) {
        progress_.Note(options_.input + ": " + readError_);
        return kExitBadFile;
    }
    if (counts_.fed == 0) {
        progress_.Note(options_.input + ": no video frames");
        return kExitBadFile;
    }
    if (counts_.shown == 0 && !stopRequested_) {
        const int32_t reason = fatal_ != 0 ? fatal_ : lastRefusal_;
        // With 100 frames fed and 100 dropped, taken is 0 and the note names the refusal; with 3
        // dropped, the engine took 97 and showed none of them.
        const uint64_t taken = counts_.fed - counts_.dropped;
        progress_.Note("no picture could be shown: " +
                       (taken == 0
                            ? "the library refused every frame, the last with " + StatusText(reason)
                            : "the engine decoded no picture from the " + std::to_string(taken) +
                                  " frames it took" +
                                  (reason != 0 ? " (others refused with " + StatusText(reason) + ")"
                                               : std::string())));
        return kExitLibrary;
    }
    return snapshotFailed_ ? kExitLibrary : kExitOk;
}
