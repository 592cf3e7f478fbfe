// ryplay: plays a stream file through libRYDisplay.so as a camera client.
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "FeedLoop.h"
#include "HostWindow.h"
#include "Interrupt.h"
#include "LiveSession.h"
#include "Options.h"
#include "ProgressReport.h"
#include "SnapshotPath.h"
#include "StatusText.h"
#include "StreamReader.h"

namespace {

int Probe(const Options &options, StreamReader &reader) {
    const StreamInfo &info = reader.Info();
    std::printf("ryplay: %s: %s in %s, %dx%d, %d fps\n", options.input.c_str(),
                info.codecName.c_str(), info.formatName.c_str(), info.width, info.height,
                info.frameRate);
    StreamFrame frame;
    std::string error;
    long long count = 0;
    int rc = 0;
    while ((options.maxFrames == 0 || count < options.maxFrames) &&
           (rc = reader.Next(frame, error)) > 0) {
        const std::vector<NalUnit> units = SplitAnnexB(frame.data.data(), frame.data.size());
        const bool longStart = frame.data.size() > 4 && frame.data[0] == 0 && frame.data[1] == 0 &&
                               frame.data[2] == 0 && frame.data[3] == 1;
        std::printf("frame %lld: key %d, %zu bytes, %u ms, start code %d, first unit %d\n", count,
                    frame.keyFrame ? 1 : 0, frame.data.size(), frame.timestampMs,
                    longStart ? 4 : 3, units.empty() ? -1 : NalType(info.codec, units.front()));
        ++count;
    }
    if (rc < 0) {
        std::fprintf(stderr, "ryplay: %s: %s\n", options.input.c_str(), error.c_str());
        return kExitBadFile;
    }
    std::printf("ryplay: %lld frames\n", count);
    return count > 0 ? kExitOk : kExitBadFile;
}

} // namespace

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
    av_log_set_level(options.verbose ? AV_LOG_INFO : AV_LOG_QUIET);
    // The engine's own FFmpeg messages go to its log, at its own level.
    if (!options.logLevel.empty()) setenv(RY_ENGINE_LOG_ENV, options.logLevel.c_str(), 1);
    else if (options.verbose) setenv(RY_ENGINE_LOG_ENV, "info", 0);
    if (options.decoderThreads >= 0) {
        setenv("RY_DECODER_THREADS", std::to_string(options.decoderThreads).c_str(), 1);
    }
    if (!options.snapshotPath.empty()) {
        const std::string problem = SnapshotPathProblem(options.snapshotPath);
        if (!problem.empty()) {
            std::fprintf(stderr, "ryplay: --snapshot %s: %s\n", options.snapshotPath.c_str(),
                         problem.c_str());
            return kExitUsage;
        }
    }

    std::unique_ptr<StreamReader> reader = StreamReader::Open(options.input, error);
    if (!reader) {
        std::fprintf(stderr, "ryplay: %s: %s\n", options.input.c_str(), error.c_str());
        return kExitBadFile;
    }
    if (options.asStored) reader->KeepFramesAsStored();
    if (options.probe) return Probe(options, *reader);

    const StreamInfo &info = reader->Info();
    std::unique_ptr<HostWindow> window;
    if (options.window) {
        window = HostWindow::Create(info.width, info.height, "ryplay " + options.input, error);
        if (!window) {
            std::fprintf(stderr, "ryplay: --window: %s\n", error.c_str());
            return kExitLibrary;
        }
    }

    LiveSession session;
    int32_t rc = session.Open(info);
    if (rc != 1) {
        std::fprintf(stderr, "ryplay: RyOpenCodecObject failed: %s\n", StatusText(rc).c_str());
        return kExitLibrary;
    }
    rc = session.Start(window ? window->Id() : 0,
                       options.displayMode | (options.stretch ? RY_DISPLAY_STRETCH : 0));
    if (rc < 0) {
        std::fprintf(stderr, "ryplay: RyStartPlay failed: %s\n", StatusText(rc).c_str());
        return kExitLibrary;
    }
    std::fprintf(stderr, "ryplay: playing %s: %s in %s, %dx%d, %d fps, %s\n",
                 options.input.c_str(), info.codecName.c_str(), info.formatName.c_str(), info.width,
                 info.height, info.frameRate, window ? "in a window" : "headless");

    InstallInterruptHandler();
    ProgressReport progress(isatty(STDERR_FILENO) == 1);
    FeedLoop loop(options, *reader, session, window.get(), progress);
    const int status = loop.Run();
    session.Stop();
    session.Close();
    std::fflush(stdout); // the library's trace lines
    if (options.verbose) {
        std::fprintf(stderr,
                     "ryplay: messages: first picture %llu, key frame needed %llu, unsupported "
                     "coder %llu, input overflow %llu\n",
                     static_cast<unsigned long long>(session.Messages(25)),
                     static_cast<unsigned long long>(session.Messages(26)),
                     static_cast<unsigned long long>(session.Messages(27)),
                     static_cast<unsigned long long>(session.Messages(28)));
    }
    progress.Finish(loop.Counts(), loop.PlaySeconds());
    return Interrupted() ? kExitInterrupted : status;
}
