// Feeds a file's frames into a live session at the stream's pace (or as fast
// as the engine takes them) and carries out the pause, step and snapshot the
// options ask for.
#pragma once

#include <chrono>
#include <string>

#include "HostWindow.h"
#include "LiveSession.h"
#include "Options.h"
#include "ProgressReport.h"
#include "StreamReader.h"

// Exit status of the tool.
enum ExitStatus {
    kExitOk = 0,
    kExitBadFile = 1,
    kExitUsage = 2,
    kExitLibrary = 3,
    // A camera (ryplay rtsp://... whose retries were used up, or --talk-to),
    // by its (last) failure:
    kExitUnreachable = 4,    // refused or unreachable, or an RTSP refusal of its own
    kExitNotFound = 5,       // no such path (404)
    kExitUnauthorized = 6,   // 401
    kExitStalled = 7,        // no packet for --stall-ms
    kExitClosed = 8,         // the server ended the stream or went away
    kExitNoBackchannel = 9,  // no G.711 audio backchannel offered
    kExitInterrupted = 130,  // as a shell reports Ctrl-C
};

class FeedLoop {
public:
    FeedLoop(const Options &options, StreamReader &reader, LiveSession &session, HostWindow *window,
             ProgressReport &progress);

    // Plays the file to its end (or --frames); prints errors on stderr and
    // returns the exit status. counts and PlaySeconds() tell what happened.
    int Run();
    const PlayCounts &Counts() const { return counts_; }
    double PlaySeconds() const;
    uint64_t AudioFed() const { return audioFed_; }
    uint64_t AudioRefused() const { return audioRefused_; }
    int32_t LastAudioRefusal() const { return lastAudioRefusal_; }

private:
    using Clock = std::chrono::steady_clock;

    // Reads the next frame into frame_; false at the end or on an error.
    bool ReadFrame();
    bool FrameLimitReached() const;  // --frames fed
    void Pace();
    bool Feed();  // false once the user asked to stop
    bool FeedAudio();
    void PauseAndStep();
    void Drain();
    bool TakeSnapshot();
    void Refresh();
    // Waits until count pictures were shown, up to timeout, or until none
    // came for quiet (0: no such limit).
    bool WaitForPictures(uint64_t count, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds quiet = std::chrono::milliseconds(0));
    void Sleep(std::chrono::milliseconds duration);

    const Options &options_;
    StreamReader &reader_;
    LiveSession &session_;
    HostWindow *window_;
    ProgressReport &progress_;

    StreamFrame frame_;
    PlayCounts counts_;
    std::string readError_;
    bool readFailed_ = false;
    bool stopRequested_ = false;  // the window was closed or the user interrupted
    bool snapshotTaken_ = false;
    bool snapshotFailed_ = false;
    int32_t lastRefusal_ = 0;  // the last status RyInputData refused a frame with
    int32_t fatal_ = 0;        // a refusal no later frame can escape: the feed ends
    double speed_ = 1.0;
    Clock::time_point paceOrigin_;
    int64_t firstMs_ = -1;
    Clock::time_point started_;
    Clock::time_point lastPicture_;
    uint64_t lastShown_ = 0;
    uint64_t audioFed_ = 0;
    uint64_t audioRefused_ = 0;
    int32_t lastAudioRefusal_ = 0;
};
