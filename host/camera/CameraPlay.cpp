/*
 * Plays a live camera stream by pulling events from a camera source in one loop and feeding its
 * access units to a display session. State events open or replace the session, report reconnects
 * and end the run on failure; unit events go to the session as video or audio frames. Between
 * events the loop polls the window, the interrupt flag and the count of pictures shown. At the end
 * the source stops first, then the pictures still queued are waited for, the snapshot is taken and
 * the session is closed. Arrival times are matched with shown pictures by timestamp to give the
 * latency figures.
 */
#include "CameraPlay.h"

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "AudioPackets.h"
#include "CameraSource.h"
#include "FeedLoop.h"
#include "HostWindow.h"
#include "Interrupt.h"
#include "PictureLog.h"
#include "ProgressReport.h"
#include "StatusText.h"
#include "VEDAVizozuDefs.h"
#include "ViewSetup.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame refused as busy is tried again this long; a live picture later
// than that is of no use.
constexpr auto kBusyLimit = std::chrono::milliseconds(500);
// Draining ends after this long without a new picture, or at the overall limit below even if
// pictures still come.
constexpr auto kDrainQuiet = std::chrono::milliseconds(300);
constexpr auto kDrainLimit = std::chrono::seconds(5);
// Arrivals kept for pictures not shown yet (dropped ones never are).
constexpr size_t kWaitingLimit = 256;

// The password for --user: RYPLAY_PASSWORD, else asked on the terminal
// without echo; empty when neither is there.
std::string Password(const std::string &user) {
    // A variable that is set but empty also counts as the answer, so the terminal is not asked
    // then.
    if (const char *value = std::getenv("RYPLAY_PASSWORD"))
        return value;
#ifdef _WIN32
    (void)user;
    return {};
#else
    // The terminal is opened directly, so the prompt works even when stdin or stdout is
    // redirected.
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return {};
    termios saved{};
    const bool terminal = tcgetattr(tty, &saved) == 0;
    const std::string prompt = "Password for " + user + ": ";
    std::string password;
    if (terminal && write(tty, prompt.data(), prompt.size()) >= 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also throws away what was typed before the prompt, so stray keys don't become
        // part of the password.
        tcsetattr(tty, TCSAFLUSH, &quiet);
        char c = 0;
        // End of file or a read error ends the password as well; what was read up to then is
        // returned.
        while (read(tty, &c, 1) == 1 && c != '\n' && c != '\r')
            password += c;
        tcsetattr(tty, TCSAFLUSH, &saved);
        (void)!write(tty, "\n", 1);
    }
    close(tty);
    return password;
#endif
}

// Failures without a status of their own share kExitBadFile.
int ExitStatusOf(camera::CameraFailure failure) {
    switch (failure) {
    case camera::CameraFailure::Refused:
        return kExitUnreachable;
    case camera::CameraFailure::NotFound:
        return kExitNotFound;
    case camera::CameraFailure::Unauthorized:
        return kExitUnauthorized;
    case camera::CameraFailure::Stalled:
        return kExitStalled;
    case camera::CameraFailure::Closed:
        return kExitClosed;
    default:
        return kExitBadFile;
    }
}

// 1500 gives "1.5 s".
std::string Seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

std::string Millis(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// Holds the state of one run. The methods are called from Run's loop or its closing steps; only
// the latency watch brings its own lock.
class CameraPlayer {
public:
    explicit CameraPlayer(const Options &options)
        : options_(options),
          url_(camera::MaskedUrl(options.input)),
          progress_(isatty(STDERR_FILENO) == 1) {}

    int Run();

private:
    bool OpenSession(const camera::CameraStreamInfo &info);
    void OnState(const camera::CameraEvent &event);
    void Feed(const camera::CameraUnit &unit);
    void Refresh();
    void Drain();
    void Snapshot();

    // A reference: the options must outlive the player.
    const Options &options_;
    // The masked form, used in every message; the source itself gets the URL from the options.
    const std::string url_;
    ProgressReport progress_;
    std::unique_ptr<camera::CameraSource> source_;
    std::unique_ptr<PictureLog> pictureLog_;
    LatencyWatch latency_;
    // Declared before the session, which holds a plain pointer to it, so the session is destroyed
    // first.
    std::unique_ptr<BothWatchers> watchers_;
    std::unique_ptr<LiveSession> session_;
    std::unique_ptr<HostWindow> window_;
    camera::CameraStreamInfo info_;
    // While a session runs, shown counts only the pictures of earlier sessions. The running
    // session's own count is added where a total is needed, and folded in when that session ends.
    PlayCounts counts_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastPicture_ = started_;
    uint64_t lastShown_ = 0;
    // True only while the current session has sound open; Feed drops audio units otherwise.
    bool soundOpen_ = false;
    uint64_t audioFed_ = 0;
    uint64_t audioRefused_ = 0;
    int32_t lastAudioRefusal_ = 0;
    bool stop_ = false;
    int status_ = kExitOk;
};

bool CameraPlayer::OpenSession(const camera::CameraStreamInfo &info) {
    // A reconnect that brings the same codec, size and audio coder keeps the running session, its
    // window and its sound. A different frame rate alone doesn't replace it.
    const bool same = session_ && info.codec == info_.codec && info.width == info_.width &&
                      info.height == info_.height && info.audioCoder == info_.audioCoder;
    if (same)
        return true;
    if (session_) {
        // Another stream on the same URL: a new display for it.
        counts_.shown += session_->PicturesShown();
        session_.reset();
        soundOpen_ = false;
    }
    info_ = info;
    StreamInfo stream;
    stream.codec = info.codec;
    stream.codecName = info.codec == rycodec::Coding::H265 ? "hevc" : "h264";
    // A camera may give no size in its stream description; the display then starts at 640x360.
    // info_ keeps the reported values, so the comparison above still works after a reconnect.
    stream.width = info.width > 0 ? info.width : 640;
    stream.height = info.height > 0 ? info.height : 360;
    stream.frameRate = info.frameRate;
    stream.audioCoder = options_.sound ? info.audioCoder : 0;
    std::string error;
    // The window is made once and reused by later sessions, so it keeps the size of the first
    // stream.
    if (options_.window && !window_) {
        window_ = HostWindow::Create(stream.width, stream.height, "ryplay " + url_, error);
        if (!window_) {
            progress_.Note("--window: " + error);
            status_ = kExitLibrary;
            return false;
        }
    }
    session_ = std::make_unique<LiveSession>();
    // Set before Open and Start, so the watchers are in place before the first picture.
    session_->SetWatcher(watchers_.get());
    int32_t rc = session_->Open(stream);
    if (rc != 1) {
        progress_.Note("RyOpenCodecObject failed: " + StatusText(rc));
        status_ = kExitLibrary;
        return false;
    }
    // Without a window the handle is 0, which plays headless.
    rc = session_->Start(
        window_ ? window_->Id() : 0,
        static_cast<int>(options_.displayMode) | (options_.stretch ? RY_DISPLAY_STRETCH : 0));
    if (rc < 0) {
        progress_.Note("RyStartPlay failed: " + StatusText(rc));
        status_ = kExitLibrary;
        return false;
    }
    // Repeated for each new session, since the view and the shape are set on that session's
    // context.
    ApplyView(session_->Context(), options_.fisheye, options_.shape, stream.width, stream.height);
    std::string sound = "no sound";
    if (options_.sound) {
        if (info.audioCoder == 0) {
            sound = "--sound: the camera sends no sound the library has a coder for";
        } else {
            // A failure to open sound is only told in the note below; the pictures play on.
            rc = session_->OpenSound();
            soundOpen_ = rc == 0;
            sound = "sound " + AudioCoderName(info.audioCoder) + ", RyOpenSound " + ResultText(rc);
        }
    } else if (info.audioCoder != 0) {
        sound = "sound " + AudioCoderName(info.audioCoder) + " not played (see --sound)";
    }
    progress_.Note("playing " + url_ + ": " +
                   (info.codec == rycodec::Coding::H265 ? "H.265" : "H.264") + " " +
                   std::to_string(info.width) + "x" + std::to_string(info.height) + ", " +
                   std::to_string(info.frameRate) + " fps, " + sound + ", over " +
                   (options_.transport == "udp" ? "UDP" : "TCP") + ", " +
                   (window_ ? "in a window" : "headless"));
    return true;
}

void CameraPlayer::OnState(const camera::CameraEvent &event) {
    using camera::CameraState;
    switch (event.state) {
    case CameraState::Playing:
        // The first connection has no outage to report.
        if (event.connection > 1) {
            progress_.Note(url_ + ": playing again, " + Seconds(event.outageMs) +
                           " after the pictures stopped (connection " +
                           std::to_string(event.connection) + ")");
        }
        if (!OpenSession(event.info))
            stop_ = true;
        break;
    case CameraState::Reconnecting:
        progress_.Note(url_ + ": " + event.text + "; reconnecting in " + Seconds(event.retryInMs) +
                       " (retry " + std::to_string(event.retry) +
                       (event.retries >= 0 ? " of " + std::to_string(event.retries) : "") + ")");
        break;
    case CameraState::Failed:
        progress_.Note(url_ + ": " + event.text + "; giving up after " +
                       std::to_string(event.retry) + (event.retry == 1 ? " retry" : " retries"));
        // Keeps the cause of the failure as the exit status; stop_ then ends the loop in Run.
        status_ = ExitStatusOf(event.failure);
        stop_ = true;
        break;
    case CameraState::Connecting:
    case CameraState::Stalled:
        break;
    }
}

void CameraPlayer::Feed(const camera::CameraUnit &unit) {
    if (!session_)
        return;
    StreamFrame frame;
    frame.data = unit.data;
    frame.keyFrame = unit.keyFrame;
    frame.timestampMs = unit.timestampMs;
    frame.audio = unit.audio;
    if (unit.audio) {
        if (!soundOpen_)
            return;
        // Audio is tried once and never waits: a refused frame is counted and let go, so sound
        // cannot hold up the pictures.
        const int32_t rc = session_->Input(frame);
        ++audioFed_;
        if (rc < 0) {
            ++audioRefused_;
            lastAudioRefusal_ = rc;
        }
        return;
    }
    // Noted before Input, so that a picture shown at once already finds its arrival time.
    latency_.Arrived(unit.timestampMs, unit.arrival);
    const auto busySince = Clock::now();
    // The pause doubles from 5 us, to 10, 20 and so on up to 1280, and then stays at 2000 us:
    // short waits cost little delay, long ones don't spin.
    auto wait = std::chrono::microseconds(5);
    int32_t rc = session_->Input(frame);
    while (rc == RY_E_BUSY && Clock::now() - busySince < kBusyLimit) {
        std::this_thread::sleep_for(wait);
        wait = std::min(wait * 2, std::chrono::microseconds(2000));
        rc = session_->Input(frame);
    }
    // Counts the unit once however many tries it took, and also when it was dropped.
    ++counts_.fed;
    if (rc < 0)
        ++counts_.dropped;
}

void CameraPlayer::Refresh() {
    if (window_ && !window_->Poll())
        stop_ = true;
    if (Interrupted())
        stop_ = true;
    // A copy gets the running session's count added; adding it to counts_ itself would count the
    // same pictures again on each pass.
    PlayCounts shown = counts_;
    const uint64_t now = session_ ? session_->PicturesShown() : 0;
    // Tested for any difference, not for growth, because a new session's count can be lower than
    // the last one's.
    if (now != lastShown_) {
        lastShown_ = now;
        lastPicture_ = Clock::now();
    }
    shown.shown += now;
    progress_.Update(shown);
}

void CameraPlayer::Drain() {
    if (!session_)
        return;
    const auto start = Clock::now();
    while (Clock::now() - start < kDrainLimit && !Interrupted()) {
        Refresh();
        // With 100 units fed and 2 dropped, the wait ends once 98 pictures have been shown over
        // all sessions.
        if (counts_.shown + session_->PicturesShown() >= counts_.fed - counts_.dropped)
            break;
        // The quiet time runs from the later of the drain's start and the last picture, so an old
        // last picture doesn't end the drain at once.
        if (Clock::now() - std::max(start, lastPicture_) > kDrainQuiet)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CameraPlayer::Snapshot() {
    if (options_.snapshotPath.empty() || !session_ || session_->PicturesShown() == 0)
        return;
    const int32_t rc = session_->Snapshot(options_.snapshotPath);
    if (rc != 0) {
        progress_.Note("snapshot to " + options_.snapshotPath + " failed: " + StatusText(rc));
        // An earlier failure keeps its own status.
        if (status_ == kExitOk)
            status_ = kExitLibrary;
        return;
    }
    progress_.Note("snapshot written to " + options_.snapshotPath);
}

int CameraPlayer::Run() {
    camera::CameraSettings settings;
    settings.url = options_.input;
    settings.transport =
        options_.transport == "udp" ? camera::Transport::Udp : camera::Transport::Tcp;
    settings.stallMs = static_cast<int>(options_.stallMs);
    // Clamped first, so a huge retry count cannot wrap in the narrower int.
    settings.retries = static_cast<int>(std::min<int64_t>(options_.retries, INT32_MAX));
    if (!options_.user.empty()) {
        settings.user = options_.user;
        settings.password = Password(options_.user);
    }
    std::string error;
    if (!options_.pictureLog.empty()) {
        pictureLog_ = PictureLog::Create(options_.pictureLog, error);
        if (!pictureLog_) {
            std::fprintf(stderr, "ryplay: --picture-log %s: %s\n", options_.pictureLog.c_str(),
                         error.c_str());
            return kExitUsage;
        }
    }
    // Made before the loop, as OpenSession hands the pointer to each session. Without a picture
    // log the second watcher is null.
    watchers_ = std::make_unique<BothWatchers>(&latency_, pictureLog_.get());
    source_ = camera::CreateCameraSource(settings, error);
    if (!source_) {
        std::fprintf(stderr, "ryplay: %s: %s\n", url_.c_str(), error.c_str());
        return kExitBadFile;
    }
    InstallInterruptHandler();
    progress_.Start();
    source_->Start();
    camera::CameraEvent event;
    while (!stop_) {
        // The limit counts video units fed, dropped ones included, and not audio; zero means no
        // limit.
        if (options_.maxFrames > 0 && counts_.fed >= static_cast<uint64_t>(options_.maxFrames))
            break;
        Refresh();
        // Next waits at most 20 ms, so the window and the interrupt flag are looked at even when
        // the camera sends nothing.
        if (stop_ || !source_->Next(event, std::chrono::milliseconds(20)))
            continue;
        if (event.kind == camera::CameraEvent::kState)
            OnState(event);
        else
            Feed(event.unit);
    }
    // No new units are taken from here on, so the drain has a fixed number of pictures to wait
    // for.
    source_->Stop();
    if (!Interrupted())
        Drain();
    // Needs the session still open, and comes after the drain so that the queued pictures have had
    // their chance to show.
    Snapshot();
    if (session_) {
        // The count is taken over before the session is closed.
        counts_.shown += session_->PicturesShown();
        session_->Stop();
        session_->Close();
    }
    std::fflush(stdout);  // the library's trace lines
    if (options_.sound && info_.audioCoder != 0) {
        progress_.Note("sound: audio frames fed " + std::to_string(audioFed_) + ", refused " +
                       std::to_string(audioRefused_) +
                       (audioRefused_ > 0 ? " (the last with " + StatusText(lastAudioRefusal_) + ")"
                                          : std::string()));
    }
    const LatencyWatch::Figures figures = latency_.Take();
    if (figures.count > 0) {
        progress_.Note("latency from an access unit's last packet to its picture shown: " +
                       std::to_string(figures.count) + " pictures, min " + Millis(figures.minMs) +
                       ", median " + Millis(figures.medianMs) + ", p99 " + Millis(figures.p99Ms) +
                       ", max " + Millis(figures.maxMs));
    }
    // Units went in but none came out as a picture: without this check the run would end as a
    // success.
    if (status_ == kExitOk && counts_.fed > 0 && counts_.shown == 0 && !Interrupted()) {
        progress_.Note("no picture could be shown");
        status_ = kExitLibrary;
    }
    // Measured to the last picture, so the time spent waiting in the drain or on a dead stream
    // doesn't stretch the playing time.
    const auto end = counts_.shown > 0 ? lastPicture_ : Clock::now();
    progress_.Finish(counts_, std::chrono::duration<double>(end - started_).count());
    // An interrupt outranks any other status.
    return Interrupted() ? kExitInterrupted : status_;
}

}  // namespace

void LatencyWatch::Arrived(uint32_t timestampMs, Clock::time_point arrival) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.emplace_back(timestampMs, arrival);
    // The 257th entry pushes out the oldest, so dropped units cannot make the list grow without
    // end.
    if (waiting_.size() > kWaitingLimit)
        waiting_.erase(waiting_.begin());
}

void LatencyWatch::Shown(uint32_t position) {
    // Taken before the lock, so waiting for the mutex isn't counted as latency.
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // With equal timestamps the earliest arrival matches first. A picture without an entry, such
    // as one already pushed out, gives no figure.
    auto found = std::find_if(waiting_.begin(), waiting_.end(),
                              [&](const auto &entry) { return entry.first == position; });
    if (found == waiting_.end())
        return;
    latencies_.push_back(std::chrono::duration<double, std::milli>(now - found->second).count());
    waiting_.erase(found);
}

LatencyWatch::Figures LatencyWatch::Take() const {
    // Only the copy is made under the lock; the sorting doesn't hold up the other methods.
    std::vector<double> sorted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sorted = latencies_;
    }
    Figures figures;
    if (sorted.empty())
        return figures;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: of 10 values the median is index ceil(5) - 1 = 4, and p99 is ceil(9.9) - 1 =
    // 9, the largest. The result is a measured value, never an average of two.
    auto at = [&](double share) {
        const size_t index =
            static_cast<size_t>(std::ceil(share * static_cast<double>(sorted.size()))) - 1;
        return sorted[std::min(index, sorted.size() - 1)];
    };
    figures.count = sorted.size();
    figures.minMs = sorted.front();
    figures.medianMs = at(0.5);
    figures.p99Ms = at(0.99);
    figures.maxMs = sorted.back();
    return figures;
}

int PlayCamera(const Options &options) {
    CameraPlayer player(options);
    return player.Run();
}
