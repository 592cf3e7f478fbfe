/*
 * Has the library play a record file and follows it from outside. Run opens the file, starts play,
 * then polls: the position callback raises an atomic count, Refresh copies it into counts_ and
 * stamps the time, and AtEnd judges from both whether the file is over. A second thread counts the
 * file's frames meanwhile, which lets the end be seen at the last picture instead of after a
 * silence. SnapshotFromFile stands apart and needs no playback.
 */
#include "FilePlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Interrupt.h"
#include "StatusText.h"
#include "StreamReader.h"
#include "VEDAVizozuDefs.h"

namespace {

// The end of a file: its last picture's position (once its frames are
// counted); else no position for this long, or for three gaps between
// pictures where those are longer (slow speeds).
constexpr auto kEndQuiet = std::chrono::milliseconds(1500);
// Before the first picture the open file may still be read and decoded.
constexpr auto kFirstPictureLimit = std::chrono::seconds(20);

}  // namespace

FilePlay::FilePlay(const Options &options, HostWindow *window, ProgressReport &progress)
    : options_(options),
      window_(window),
      progress_(progress) {}

// The counting thread uses this object's members, so it is told to stop and joined before they go;
// destroying a joinable std::thread would end the process. The object is still open here when Run
// returned early because RyStartPlay failed.
FilePlay::~FilePlay() {
    countStop_ = true;
    if (counter_.joinable())
        counter_.join();
    if (open_)
        RyCloseCodecObject(&context_);
}

// Measures up to the last picture, so the silence AtEnd waits out is not counted: ten seconds of
// pictures and 1.5 of quiet give ten.
double FilePlay::PlaySeconds() const {
    const auto end = counts_.shown > 0 ? lastPicture_ : Clock::now();
    return std::chrono::duration<double>(end - started_).count();
}

// Touches nothing but atomics, so it may run on another thread than Run's. The position is stored
// before the count is raised with release order; whoever loads the new count with acquire also
// sees a position at least that recent.
void FilePlay::OnPosition(const void *positionFrame, intptr_t user) {
    auto *self = reinterpret_cast<FilePlay *>(user);
    if (!self || !positionFrame)
        return;
    PositionFrame frame;
    std::memcpy(&frame, positionFrame, sizeof frame);
    self->position_.store(frame.position, std::memory_order_relaxed);
    self->shown_.fetch_add(1, std::memory_order_acq_rel);
}

// The record starts zeroed and strncpy leaves its last byte alone, so a speed that is too long is
// cut but stays terminated.
int32_t FilePlay::Control(int32_t command, const char *speed) {
    PlayerCtrlCommand record{};
    record.command = command;
    std::strncpy(record.speed, speed, sizeof record.speed - 1);
    return RyPlayerCtrl(&context_, &record);
}

// The one place where counts_.shown follows the callback's count, so loops that wait for pictures
// must keep calling it. It also notices a closed window or an interrupt, and stopRequested_ is
// never lowered again.
void FilePlay::Refresh() {
    if (window_ && !stopRequested_ && !window_->Poll())
        stopRequested_ = true;
    if (Interrupted())
        stopRequested_ = true;
    counts_.shown = shown_.load(std::memory_order_acquire);
    if (counts_.shown != lastShown_) {
        const auto now = Clock::now();
        // The first picture has no predecessor, as lastPicture_ then still holds the start time.
        // Later the time is shared among the pictures seen since the last poll: 4 pictures in 100
        // ms make a gap of 25 ms.
        if (lastShown_ > 0)
            lastGap_ = (now - lastPicture_) / (counts_.shown - lastShown_);
        lastShown_ = counts_.shown;
        lastPicture_ = now;
    }
    progress_.Update(counts_);
    if (!snapshotTaken_ && options_.snapshotAt > 0 &&
        counts_.shown >= static_cast<uint64_t>(options_.snapshotAt))
        TakeSnapshot();
}

// The way a host of the display library tells the end: positions stop
// while the file plays unpaused.
bool FilePlay::AtEnd() const {
    // Zero means not counted yet, or that the count failed; the silence below then decides.
    const uint64_t frames = fileFrames_.load(std::memory_order_relaxed);
    if (frames > 0 && counts_.shown >= frames)
        return true;
    const auto now = Clock::now();
    if (counts_.shown == 0)
        return now - started_ > kFirstPictureLimit;
    // At a gap of 40 ms, three gaps are 120 ms and the 1500 ms floor holds; at 800 ms the limit
    // grows to 2400 ms, so slow play is not taken for the end.
    const auto quiet = std::max<Clock::duration>(kEndQuiet, 3 * lastGap_);
    return now - lastPicture_ > quiet;
}

void FilePlay::WaitFor(uint64_t pictures, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (!stopRequested_ && counts_.shown < pictures && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Refresh();
    }
}

// Runs inside Run's loop, so AtEnd is not asked while the file stands still. Refresh goes on being
// called, which keeps the window answering and can take a snapshot that falls due on a step.
void FilePlay::PauseAndStep() {
    const int32_t paused = Control(RY_CTRL_PAUSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // what was due shows
    Refresh();
    uint64_t stepped = 0;
    for (int64_t i = 0; i < options_.stepCount && !stopRequested_; ++i) {
        // Compares with the count just before the step, so a step that shows nothing within five
        // seconds is left out of the tally and the next one is tried.
        const uint64_t before = counts_.shown;
        Control(RY_CTRL_STEP);
        WaitFor(before + 1, std::chrono::seconds(5));
        if (counts_.shown > before)
            ++stepped;
    }
    // The pause length starts after the last step; the time spent stepping comes on top of it.
    const auto until = Clock::now() + std::chrono::milliseconds(options_.pauseMs);
    while (!stopRequested_ && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Refresh();
    }
    const int32_t resumed = Control(RY_CTRL_RESUME);
    // Without this a pause of 5000 ms would count as silence, and AtEnd could end the play at once
    // after the resume.
    lastPicture_ = Clock::now();  // the pause is no end
    progress_.Note("paused after picture " + std::to_string(options_.pauseAt) + " (" +
                   ResultText(paused) + "), " + std::to_string(stepped) + " of " +
                   std::to_string(options_.stepCount) + " steps showed a picture, resumed (" +
                   ResultText(resumed) + ")");
}

void FilePlay::TakeSnapshot() {
    // Set before the call, so that a failed snapshot is not tried again at the next Refresh.
    snapshotTaken_ = true;
    const int32_t rc =
        RySnapshot(&context_, reinterpret_cast<intptr_t>(options_.snapshotPath.c_str()), 0);
    if (rc != 0) {
        progress_.Note("snapshot to " + options_.snapshotPath + " failed: " + StatusText(rc));
        snapshotFailed_ = true;
        return;
    }
    progress_.Note("snapshot written to " + options_.snapshotPath + " after " +
                   std::to_string(counts_.shown) + " pictures");
}

int FilePlay::Run() {
    // The copy below takes the terminating zero along, so the longest path allowed is one byte
    // shorter than the field.
    if (options_.input.size() >= RY_CONTEXT_PATH_BYTES) {
        std::fprintf(stderr, "ryplay: %s: path longer than %d bytes\n", options_.input.c_str(),
                     RY_CONTEXT_PATH_BYTES - 1);
        return kExitBadFile;
    }
    context_.objectType = RY_OBJECT_RECORD_FILE;
    std::memcpy(context_.u.path, options_.input.c_str(), options_.input.size() + 1);
    // Success is exactly 1 here, unlike the calls below where 0 or any value not negative will do.
    if (RyOpenCodecObject(&context_) != 1) {
        std::fflush(stdout);
        std::fprintf(
            stderr, "ryplay: %s: the library cannot play this file (the log line above says why)\n",
            options_.input.c_str());
        return kExitBadFile;
    }
    open_ = true;
    // Registered before RyStartPlay, so that the first pictures are counted too.
    RySetPlayerPositionCallback(&context_, &FilePlay::OnPosition, reinterpret_cast<intptr_t>(this));
    RySetDisplayMode(&context_, static_cast<int32_t>(options_.displayMode));
    if (!options_.speed.empty()) {
        const int32_t rc = Control(RY_CTRL_SET_SPEED, options_.speed.c_str());
        if (rc != 0)
            progress_.Note("speed " + options_.speed + " not set: " + StatusText(rc));
    }
    if (options_.sound) {
        // The library plays the file's audio track with its pictures.
        std::fprintf(stderr, "ryplay: sound: the file's audio track, RyOpenSound %s\n",
                     ResultText(RyOpenSound(&context_)).c_str());
    }
    PlayRecord record{};
    record.window = window_ ? window_->Id() : 0;
    const int32_t rc = RyStartPlay(&context_, &record);
    if (rc < 0) {
        std::fprintf(stderr, "ryplay: RyStartPlay failed: %s\n", StatusText(rc).c_str());
        return kExitLibrary;
    }
    std::fprintf(stderr, "ryplay: playing %s as a record file, %s\n", options_.input.c_str(),
                 window_ ? "in a window" : "headless");
    // AtEnd measures its limit for the first picture from here, so both times must be set before
    // the loop.
    started_ = Clock::now();
    lastPicture_ = started_;
    counter_ = std::thread([this] { CountFrames(); });
    progress_.Start();
    bool paused = false;
    while (!stopRequested_ && !AtEnd()) {
        // Checked once per poll, so a few pictures more than the limit may have been shown when
        // the loop ends.
        if (options_.maxFrames > 0 && counts_.shown >= static_cast<uint64_t>(options_.maxFrames))
            break;
        if (!paused && options_.pauseAt > 0 &&
            counts_.shown >= static_cast<uint64_t>(options_.pauseAt)) {
            paused = true;
            PauseAndStep();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Refresh();
    }
    // Covers a snapshot without a picture number, or with one the playback did not reach. It has
    // to come before RyStopPlay, while the session still plays.
    if (!options_.snapshotPath.empty() && !snapshotTaken_ && counts_.shown > 0)
        TakeSnapshot();
    progress_.Update(counts_, true);
    if (!stopRequested_ && counts_.shown > 0)
        progress_.Note("end of file: positions stopped at " +
                       std::to_string(position_.load(std::memory_order_relaxed)) + " ms");
    RyStopPlay(&context_, 0);
    RyCloseCodecObject(&context_);
    // Lowered once the object is closed, so that the destructor does not close it a second time.
    open_ = false;
    std::fflush(stdout);
    if (counts_.shown == 0) {
        progress_.Note(options_.input + ": no picture");
        return kExitBadFile;
    }
    return snapshotFailed_ ? kExitLibrary : kExitOk;
}

void FilePlay::CountFrames() {
    std::string error;
    const auto reader = StreamReader::Open(options_.input, error);
    if (!reader)
        return;  // the positions' pause tells the end
    StreamFrame frame;
    uint64_t frames = 0;
    int rc = 0;
    // The stop flag is looked at between frames, so the destructor waits for one read at most.
    while (!countStop_ && (rc = reader->Next(frame, error)) > 0)
        ++frames;
    // Zero is the reader's clean end. After a read error or an early stop the partial number is
    // dropped, because AtEnd would take it for the whole file and cut the playback short.
    if (rc == 0)
        fileFrames_ = frames;
}

int SnapshotFromFile(const Options &options, bool hevc) {
    SnapshotRequest request{};
    // Both sizes must leave room for the terminating zero that the copies below include.
    if (options.input.size() >= sizeof request.sourcePath ||
        options.snapshotFromFile.size() >= sizeof request.imagePath) {
        std::fprintf(stderr, "ryplay: a path longer than %zu bytes\n",
                     sizeof request.sourcePath - 1);
        return kExitUsage;
    }
    std::memcpy(request.sourcePath, options.input.c_str(), options.input.size() + 1);
    std::memcpy(request.imagePath, options.snapshotFromFile.c_str(),
                options.snapshotFromFile.size() + 1);
    // The player's words in its order: offset (2052), width (2056), height (2048).
    request.word2052 = static_cast<uint32_t>(options.offsetMs);
    request.word2056 = static_cast<uint32_t>(options.imageWidth);
    request.word2048 = 0;
    request.videoCoder = hevc ? RY_CODER_H265 : RY_CODER_H264;
    const int32_t rc = RySnapshotFromFile(0, &request);
    std::fflush(stdout);
    if (rc != 0) {
        std::fprintf(stderr, "ryplay: RySnapshotFromFile of %s failed: %s\n", options.input.c_str(),
                     StatusText(rc).c_str());
        // The file errors form a range that runs downwards, from RY_E_FILE_NOT_FOUND to
        // RY_E_FILE_OFFSET. Those and a missing picture are blamed on the input; other failures
        // count as the library's.
        const bool badSource =
            rc == RY_E_NO_PICTURE || (rc <= RY_E_FILE_NOT_FOUND && rc >= RY_E_FILE_OFFSET);
        return badSource ? kExitBadFile : kExitLibrary;
    }
    std::fprintf(stderr, "ryplay: picture at %lld ms of %s written to %s\n",
                 static_cast<long long>(options.offsetMs), options.input.c_str(),
                 options.snapshotFromFile.c_str());
    return kExitOk;
}
