// ryplay: plays a stream file through libRYDisplay.so as a camera client.
#include <chrono>
#include <cstdlib>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "FeedLoop.h"
#include "FilePlay.h"
#include "HostWindow.h"
#include "Interrupt.h"
#include "LiveSession.h"
#include "Options.h"
#include "OutputPath.h"
#include "PictureLog.h"
#include "Platform.h"
#include "ProgressReport.h"
#include "RecordOnly.h"
#include "StatusText.h"
#include "StreamReader.h"
#include "TalkCommand.h"
#ifdef RYPLAY_TALK_TO
#include "TalkToCommand.h"
#endif
#include "ViewSetup.h"
#include "WallRun.h"
#include "camera/CameraPlay.h"

namespace {

// Reads the stream through to its end, an error or the frame limit, printing one line per video
// frame. Nothing is decoded: the key flag, size and time come from the reader, and the unit type
// from splitting the frame's bytes.
int Probe(const Options &options, StreamReader &reader) {
    const StreamInfo &info = reader.Info();
    std::printf("ryplay: %s: %s in %s, %dx%d, %d fps\n", options.input.c_str(),
                info.codecName.c_str(), info.formatName.c_str(), info.width, info.height,
                info.frameRate);
    StreamFrame frame;
    std::string error;
    long long count = 0;
    int rc = 0;
    // At the limit the first test fails and Next is not called again, so rc keeps the last
    // positive value and the check below sees no error. A limit of 0 means no limit. Audio frames
    // pass through the loop without raising count, so the limit is in video frames.
    while ((options.maxFrames == 0 || count < options.maxFrames) &&
           (rc = reader.Next(frame, error)) > 0) {
        if (frame.audio)
            continue;  // the list is of video frames
        const std::vector<rycodec::NalUnit> units =
            SplitAnnexB(info.codec, frame.data.data(), frame.data.size());
        // A frame starting 00 00 00 01 is printed as start code 4, and every other frame as 3,
        // without a look for 00 00 01. The size test comes first so that the four reads stay
        // inside the buffer.
        const bool longStart = frame.data.size() > 4 && frame.data[0] == 0 && frame.data[1] == 0 &&
                               frame.data[2] == 0 && frame.data[3] == 1;
        std::printf("frame %lld: key %d, %zu bytes, %u ms, start code %d, first unit %d\n", count,
                    frame.keyFrame ? 1 : 0, frame.data.size(), frame.timestampMs, longStart ? 4 : 3,
                    units.empty() ? -1 : units.front().type);
        ++count;
    }
    if (rc < 0) {
        std::fprintf(stderr, "ryplay: %s: %s\n", options.input.c_str(), error.c_str());
        return kExitBadFile;
    }
    std::printf("ryplay: %lld frames\n", count);
    // A stream that opens and ends without a single video frame still counts as a bad file.
    return count > 0 ? kExitOk : kExitBadFile;
}

// The record's outcome, from its messages (which follow RyStopRecord on
// the player's thread); false when it did not end complete.
bool ReportRecord(const LiveSession &session, const std::string &path) {
    // Five seconds bound the wait, so a missing end message cannot hang the tool. The steady clock
    // keeps the bound right when the system time is changed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Returns the lowest end code from 271 to 275 that the session has counted, or 0 while none
    // has come. If both 271 and 274 were counted, 271 would win.
    auto ended = [&] {
        for (int32_t code = 271; code <= 275; ++code) {
            if (session.RecordMessages(code) > 0)
                return code;
        }
        return 0;
    };
    while (ended() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asks once more rather than reusing the loop's last answer, so a message arriving just as the
    // time runs out still counts. The default branch takes 273 and also the 0 left by a timeout.
    switch (ended()) {
    case 271:
        std::fprintf(stderr, "ryplay: record written to %s\n", path.c_str());
        return true;
    case 272:
        std::fprintf(stderr, "ryplay: record ended: disk full (%s holds what was written)\n",
                     path.c_str());
        return false;
    case 274:
        std::fprintf(stderr, "ryplay: record ended: the disk did not keep up\n");
        return false;
    case 275:
        std::fprintf(stderr, "ryplay: record ended before any key frame: no file\n");
        return false;
    default:
        std::fprintf(stderr, "ryplay: record ended: write error\n");
        return false;
    }
}

// --file: the library reads the file; the tool's reader only names its size.
int PlayRecordFile(const Options &options) {
    std::string error;
    const std::unique_ptr<StreamReader> reader = StreamReader::Open(options.input, error);
    std::unique_ptr<HostWindow> window;
    if (options.window) {
        // A reader that fails to open does not end the run, as it serves only to size the window.
        // 640 by 360 stands in, and FilePlay's own status decides the outcome.
        const int width = reader ? reader->Info().width : 640;
        const int height = reader ? reader->Info().height : 360;
        window = HostWindow::Create(width, height, "ryplay " + options.input, error);
        if (!window) {
            std::fprintf(stderr, "ryplay: --window: %s\n", error.c_str());
            return kExitLibrary;
        }
    }
    InstallInterruptHandler();
    ProgressReport progress(StandardErrorIsTerminal());
    FilePlay play(options, window.get(), progress);
    const int status = play.Run();
    // A file of which nothing was shown has no progress to sum up. One that failed after some
    // pictures still gets its closing report.
    if (status == kExitBadFile && play.Counts().shown == 0)
        return status;
    progress.Finish(play.Counts(), play.PlaySeconds());
    return Interrupted() ? kExitInterrupted : status;
}

}  // namespace

// Runs in a fixed order: parse, check the output paths, set log levels and environment, then take
// the first mode that matches. When several modes are asked for, the earlier test wins, so talking
// comes before the camera and the camera before the wall. What falls through plays the input file
// through a LiveSession.
int main(int argc, char **argv) {
    std::string error;
    const std::optional<Options> parsed = ParseOptions(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "ryplay: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    const Options &options = *parsed;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    // Every file the run writes, checked before anything plays.
    const struct {
        const char *option;
        // A reference, not a copy: it points into options, which outlives this table.
        const std::string &path;
        OutputKind kind;
    } outputs[] = {
        {"--snapshot", options.snapshotPath, OutputKind::Image},
        {"--snapshot-from-file", options.snapshotFromFile, OutputKind::Image},
        {options.recordOnly ? "--record-only" : "--record", options.recordPath, OutputKind::Record},
        {"--talk", options.talkPath, OutputKind::Wav},
    };
    for (const auto &output : outputs) {
        // An empty path means the option was not given and passes. The first path with a problem
        // ends the run as a usage error.
        const std::string problem =
            output.path.empty() ? std::string() : OutputPathProblem(output.path, output.kind);
        if (!problem.empty()) {
            std::fprintf(stderr, "ryplay: %s %s: %s\n", output.option, output.path.c_str(),
                         problem.c_str());
            return kExitUsage;
        }
    }
    av_log_set_level(options.verbose ? AV_LOG_INFO : AV_LOG_QUIET);
    // The engine's own FFmpeg messages go to its log, at its own level.
    if (!options.logLevel.empty())
        SetVariable(RY_ENGINE_LOG_ENV, options.logLevel.c_str(), true);
    else if (options.verbose)
        SetVariable(RY_ENGINE_LOG_ENV, "info", false);
    if (options.talkSeconds > 0)
        return RunTalk(options);
#ifdef RYPLAY_TALK_TO
    if (!options.talkTo.empty())
        return RunTalkTo(options);
#endif
    if (options.camera) {
        // A negative count means the option was not given, so the variable is left alone. It is
        // set before the mode starts, here and again below for the modes that play from a file.
        if (options.decoderThreads >= 0)
            SetVariable("RY_DECODER_THREADS", std::to_string(options.decoderThreads).c_str(), true);
        return PlayCamera(options);
    }
    if (options.decoderThreads >= 0) {
        SetVariable("RY_DECODER_THREADS", std::to_string(options.decoderThreads).c_str(), true);
    }
    if (options.wall)
        return RunWall(options);
    if (!options.snapshotFromFile.empty()) {
        // The coder decides which of the player's two calls the library makes.
        const std::unique_ptr<StreamReader> reader = StreamReader::Open(options.input, error);
        // If the file cannot be opened the flag is simply false, the same as for a stream that is
        // not H.265, and SnapshotFromFile still runs.
        return SnapshotFromFile(options, reader && reader->Info().codec == rycodec::Coding::H265);
    }
    if (options.file)
        return PlayRecordFile(options);

    std::unique_ptr<StreamReader> reader = StreamReader::Open(options.input, error, options.sound);
    if (!reader) {
        std::fprintf(stderr, "ryplay: %s: %s\n", options.input.c_str(), error.c_str());
        return kExitBadFile;
    }
    // Has to come before Probe and the record-only run, which read from this same reader and so
    // get the frames in the form chosen here.
    if (options.asStored)
        reader->KeepFramesAsStored();
    if (options.probe)
        return Probe(options, *reader);
    if (options.recordOnly)
        return RunRecordOnly(options, *reader);

    const StreamInfo &info = reader->Info();
    std::unique_ptr<HostWindow> window;
    if (options.window) {
        window = HostWindow::Create(info.width, info.height, "ryplay " + options.input, error);
        if (!window) {
            std::fprintf(stderr, "ryplay: --window: %s\n", error.c_str());
            return kExitLibrary;
        }
    }

    // The log and the window are declared before the session, so they are destroyed after it. The
    // session holds a bare pointer to the log, null when no log was asked for.
    std::unique_ptr<PictureLog> pictureLog;
    if (!options.pictureLog.empty()) {
        pictureLog = PictureLog::Create(options.pictureLog, error);
        if (!pictureLog) {
            std::fprintf(stderr, "ryplay: --picture-log %s: %s\n", options.pictureLog.c_str(),
                         error.c_str());
            return kExitUsage;
        }
    }
    LiveSession session;
    session.SetWatcher(pictureLog.get());
    int32_t rc = session.Open(info);
    // The three session calls report success differently: Open with exactly 1, Start with anything
    // not negative, and StartRecord with 0. One shared test would misread at least one of them.
    if (rc != 1) {
        std::fprintf(stderr, "ryplay: RyOpenCodecObject failed: %s\n", StatusText(rc).c_str());
        return kExitLibrary;
    }
    // A window id of 0 stands for headless play. The stretch flag is combined with the display
    // mode by OR, so both travel in one integer.
    rc = session.Start(window ? window->Id() : 0, static_cast<int>(options.displayMode) |
                                                      (options.stretch ? RY_DISPLAY_STRETCH : 0));
    if (rc < 0) {
        std::fprintf(stderr, "ryplay: RyStartPlay failed: %s\n", StatusText(rc).c_str());
        return kExitLibrary;
    }
    ApplyView(session.Context(), options.fisheye, options.shape, info.width, info.height);
    std::fprintf(stderr, "ryplay: playing %s: %s in %s, %dx%d, %d fps, %s\n", options.input.c_str(),
                 info.codecName.c_str(), info.formatName.c_str(), info.width, info.height,
                 info.frameRate, window ? "in a window" : "headless");

    // Recording starts before the loop feeds its first frame, so the record can take in the stream
    // from its beginning.
    if (!options.recordPath.empty()) {
        rc = session.StartRecord(options.recordPath);
        if (rc != 0) {
            std::fprintf(stderr, "ryplay: RyStartRecord into %s failed: %s\n",
                         options.recordPath.c_str(), StatusText(rc).c_str());
            return kExitLibrary;
        }
    }
    if (options.sound) {
        // Sound that cannot be played is reported but does not end the run; the pictures go on
        // without it. The same goes for a refused RyOpenSound, whose result is only printed.
        if (info.audioCoder == 0) {
            std::fprintf(stderr, "ryplay: --sound: %s\n",
                         info.audioCodecName.empty()
                             ? "the file has no audio stream"
                             : ("no audio coder for " + info.audioCodecName +
                                " (G.711, G.726 or PCM at "
                                "8 kHz mono, or AAC)")
                                   .c_str());
        } else {
            rc = session.OpenSound();
            std::fprintf(stderr, "ryplay: sound: %s, RyOpenSound %s\n",
                         AudioCoderName(info.audioCoder).c_str(), ResultText(rc).c_str());
        }
    }

    InstallInterruptHandler();
    ProgressReport progress(StandardErrorIsTerminal());
    FeedLoop loop(options, *reader, session, window.get(), progress);
    int status = loop.Run();
    if (!options.recordPath.empty()) {
        // The record is stopped and its outcome awaited while the player still runs, since the end
        // message comes from the player's thread. Stopping the session first could leave
        // ReportRecord waiting out its time. A failed record replaces only a status of success, so
        // an earlier error is kept.
        session.StopRecord();
        if (!ReportRecord(session, options.recordPath) && status == kExitOk)
            status = kExitLibrary;
    }
    session.Stop();
    session.Close();
    std::fflush(stdout);  // the library's trace lines
    // These counts are read after Close, so LiveSession must keep them beyond the life of the
    // player.
    if (options.verbose) {
        std::fprintf(stderr,
                     "ryplay: messages: first picture %llu, key frame needed %llu, unsupported "
                     "coder %llu, input overflow %llu\n",
                     static_cast<unsigned long long>(session.Messages(25)),
                     static_cast<unsigned long long>(session.Messages(26)),
                     static_cast<unsigned long long>(session.Messages(27)),
                     static_cast<unsigned long long>(session.Messages(28)));
    }
    if (options.sound && info.audioCoder != 0) {
        std::fprintf(stderr, "ryplay: sound: audio frames fed %llu, refused %llu%s\n",
                     static_cast<unsigned long long>(loop.AudioFed()),
                     static_cast<unsigned long long>(loop.AudioRefused()),
                     loop.AudioRefused() > 0
                         ? (" (the last with " + StatusText(loop.LastAudioRefusal()) + ")").c_str()
                         : "");
    }
    progress.Finish(loop.Counts(), loop.PlaySeconds());
    // An interrupt decides the exit code even when the loop or the record has already set another
    // status.
    return Interrupted() ? kExitInterrupted : status;
}
