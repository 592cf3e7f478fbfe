// Plays a record file through libRYDisplay.so's record-file display
// (objectType 1, the path in the CodecContext): the library reads and paces
// the file itself; the tool only controls it and watches the positions,
// which stop at the end of the file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "FeedLoop.h"
#include "HostWindow.h"
#include "Options.h"
#include "ProgressReport.h"
#include "RYDisplay.h"

class FilePlay {
public:
    FilePlay(const Options &options, HostWindow *window, ProgressReport &progress);
    ~FilePlay();  // stops and closes what is still open
    FilePlay(const FilePlay &) = delete;
    FilePlay &operator=(const FilePlay &) = delete;

    // Opens, plays to the end of the file (or --frames pictures, the window
    // closed, Ctrl-C) and closes; returns the exit status.
    int Run();
    const PlayCounts &Counts() const { return counts_; }
    double PlaySeconds() const;

private:
    using Clock = std::chrono::steady_clock;

    static void OnPosition(const void *positionFrame, intptr_t user);
    int32_t Control(int32_t command, const char *speed = "");
    void Refresh();
    bool AtEnd() const;
    void WaitFor(uint64_t pictures, std::chrono::milliseconds timeout);
    void PauseAndStep();
    void TakeSnapshot();
    // Counts the file's video frames on a thread of its own, as the tool's
    // reader reads them: every picture reaches the position callback, so
    // the end is the position of the last one.
    void CountFrames();

    const Options &options_;
    HostWindow *window_;
    ProgressReport &progress_;
    CodecContext context_{};
    bool open_ = false;
    bool stopRequested_ = false;
    bool snapshotTaken_ = false;
    bool snapshotFailed_ = false;
    PlayCounts counts_;
    std::atomic<uint64_t> shown_{0};
    std::atomic<uint32_t> position_{0};
    Clock::time_point started_;
    Clock::time_point lastPicture_;
    Clock::duration lastGap_{};
    uint64_t lastShown_ = 0;
    std::atomic<uint64_t> fileFrames_{0};  // 0 until counted
    std::atomic<bool> countStop_{false};
    std::thread counter_;
};

// --snapshot-from-file: one picture of the file through RySnapshotFromFile;
// returns the exit status.
int SnapshotFromFile(const Options &options, bool hevc);
