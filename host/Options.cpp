/*
 * Turns the command line into an Options value, or into an error text for the user. ParseOptions
 * works in two passes: a loop over argv stores each option and checks its value on its own, then a
 * series of checks after the loop compares options with each other, so their order on the command
 * line does not matter. The small parsers above it accept exact texts and whole numbers, and the
 * first error ends the parsing.
 */
#include "Options.h"

#include "ViewSetup.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

struct SpeedEntry {
    const char *text;
    double factor;
};

// Texts are compared exactly, so "2/2" or "2" is unknown although its factor could be worked out.
constexpr SpeedEntry kSpeeds[] = {
    {"1/16", 1.0 / 16}, {"1/8", 1.0 / 8}, {"1/4", 1.0 / 4}, {"1/2", 1.0 / 2}, {"1/1", 1.0},
    {"2/1", 2.0},       {"4/1", 4.0},     {"8/1", 8.0},     {"16/1", 16.0},
};

// The whole text must be one decimal number: "12x", " 12", "+12", an empty text and a number too
// large for int64_t all fail. On failure value may already have been overwritten, as "12x" stores
// 12 before the end check refuses it, so callers must not use it then.
bool ParseCount(const char *text, int64_t minimum, int64_t &value) {
    const char *end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value >= minimum;
}

}  // namespace

bool RecordExtensionKnown(const std::string &path) {
    for (const char *extension : {".ts", ".mkv", ".mp4"}) {
        const size_t length = std::strlen(extension);
        // The path must be longer than the extension, so ".ts" alone is refused while "a.ts"
        // passes. The comparison is case-sensitive: "a.TS" is unknown.
        if (path.size() > length && path.compare(path.size() - length, length, extension) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<double> SpeedFactor(const std::string &speed) {
    for (const SpeedEntry &entry : kSpeeds) {
        if (speed == entry.text)
            return entry.factor;
    }
    // An empty text ends here too, since no entry is empty.
    return std::nullopt;
}

std::string UsageText() {
    // The text is two long literals with kViewUsage between them. Wrapping it in std::string makes
    // both + signs join strings, as two literals cannot be added.
    return "usage: ryplay [options] FILE\n"
           "       ryplay --talk SECONDS OUT.wav [--talk-coder N]\n"
           "Plays an H.264 or H.265 stream file (raw Annex B, MP4, MKV or MPEG-TS) through\n"
           "libRYDisplay.so, frame by frame, as a camera client feeds a live stream.\n"
           "\n"
           "options:\n"
           "  --window            play into an own X11 window (DISPLAY); default headless\n"
           "  --snapshot PATH     write a snapshot (.png, .jpg, .bmp) of the picture shown\n"
           "  --snapshot-at N     take it once N pictures were shown (default: at the end)\n"
           "  --speed TEXT        playback speed: 1/16 1/8 1/4 1/2 1/1 2/1 4/1 8/1 16/1\n"
           "  --pause-at N        pause after frame N was fed, then resume\n"
           "  --step K            step K pictures while paused (with --pause-at)\n"
           "  --pause-ms MS       how long the pause holds before resuming (default 1000)\n"
           "  --frames N          feed at most N frames\n"
           "  --fast              feed as fast as the engine takes frames, not at the\n"
           "                      stream's pace\n"
           "  --as-stored         feed each frame as the file holds it (delimiters, SEI,\n"
           "                      three-byte start codes), no parameter sets put first\n"
           "  --mode M            display mode 0 lowest latency, 1 smooth, 2 buffered\n"
           "                      (default 1, or 0 with --fast)\n"
           "  --stretch           fill the window with the picture instead of keeping its\n"
           "                      shape between black bars\n"
           "  --file              play FILE as a record file: the library reads and paces\n"
           "                      it (--pause-at, --frames and --snapshot-at count pictures)\n"
           "  --snapshot-from-file PATH\n"
           "                      only write one picture of FILE with RySnapshotFromFile\n"
           "  --offset MS         its picture: the first at or after MS ms (default 0)\n"
           "  --width W           its width, height by the aspect ratio (default: its own)\n"
           "  --probe             only read the file and list the frames it would feed\n"
           "  --record OUT        record while playing (RyStartRecord) into OUT: .ts, .mkv\n"
           "                      or .mp4 (fragmented); OUT must not exist\n"
           "  --record-only OUT   feed a record object (RyCreateRecordObject) instead of a\n"
           "                      display, as fast as it takes the frames\n" +
           std::string(kViewUsage) +
           "  --verbose           show FFmpeg's messages and count the engine's messages\n"
           "  --sound             open the stream's sound (RyOpenSound) and feed the file's\n"
           "                      audio frames (G.711, G.726, PCM at 8 kHz mono, or AAC)\n"
           "  --talk SECONDS OUT.wav  record the microphone through RyOpenTalk for SECONDS\n"
           "                      and write the decoded blocks to OUT.wav (no FILE)\n"
           "  --talk-coder N      the talk capture's audio coder: 1 G.711 mu-law, 2 A-law\n"
           "                      (default), 3 G.726, 4 AAC, 5 PCM\n"
           "  --log-level LEVEL   the engine's log level: quiet panic fatal error warning\n"
           "                      info verbose debug trace (default warning, info with\n"
           "                      --verbose)\n"
           "  --decoder-threads N the engine's decoder thread budget for all ports\n"
           "                      (RY_DECODER_THREADS; 0 = each port its mode's threads)\n"
           "  --help              this text\n"
           "\n"
           "A progress line is shown on a terminal; the last line on stderr is the summary:\n"
           "  ryplay: summary: frames fed F, pictures shown S, frames dropped D, P pictures/s, T "
           "s\n"
           "Exit status: 0 played, 1 the file cannot be played, 2 usage error,\n"
           "3 the library or the display failed, 130 interrupted (Ctrl-C), after the summary.\n";
}

std::optional<Options> ParseOptions(int argc, char **argv, std::string &error) {
    Options options;
    // Takes the argument after the option and moves the loop's index onto it, so the loop does not
    // read the value as an option of its own. The value is taken whatever it looks like: in
    // "--speed --fast", "--fast" becomes the speed and is then refused as unknown. On null the
    // error is already set and the caller just returns.
    auto needValue = [&](int &i, const char *name) -> const char * {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    struct CountOption {
        const char *name;
        int64_t *target;
        int64_t minimum;
    };
    // Options that take one number share this table; a new one needs a row here and a line in
    // UsageText. The targets point into the local options above. The rows hold lower limits, so
    // upper limits such as those of --talk-coder, --width and --offset are checked after the loop.
    const CountOption counts[] = {
        {"--snapshot-at", &options.snapshotAt, 1},
        {"--pause-at", &options.pauseAt, 1},
        {"--step", &options.stepCount, 0},
        {"--pause-ms", &options.pauseMs, 0},
        {"--frames", &options.maxFrames, 1},
        {"--offset", &options.offsetMs, 0},
        {"--width", &options.imageWidth, 0},
        {"--talk-coder", &options.talkCoder, 1},
        {"--decoder-threads", &options.decoderThreads, 0},
    };

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A continue inside the table loop reaches just the next row, so this flag carries the
        // match out to skip the option chain below. Without it, a number option that was already
        // handled would end up as unknown.
        bool matched = false;
        for (const CountOption &count : counts) {
            if (arg != count.name)
                continue;
            matched = true;
            const char *value = needValue(i, count.name);
            if (!value)
                return std::nullopt;
            if (!ParseCount(value, count.minimum, *count.target)) {
                error = arg + ": not a number of at least " + std::to_string(count.minimum) +
                        ": '" + value + "'";
                return std::nullopt;
            }
        }
        if (matched)
            continue;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--stretch") {
            options.stretch = true;
        } else if (arg == "--as-stored") {
            options.asStored = true;
        } else if (arg == "--file") {
            options.file = true;
        } else if (arg == "--snapshot-from-file") {
            const char *value = needValue(i, "--snapshot-from-file");
            if (!value)
                return std::nullopt;
            options.snapshotFromFile = value;
            // An empty path has to be refused here, because an empty string in Options means that
            // the option was not given.
            if (options.snapshotFromFile.empty()) {
                error = "--snapshot-from-file needs a path";
                return std::nullopt;
            }
        } else if (arg == "--probe") {
            options.probe = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--sound") {
            options.sound = true;
        } else if (arg == "--talk") {
            // This option takes two values, so needValue runs twice: for "--talk 5 out.wav" the
            // index moves on by two.
            const char *seconds = needValue(i, "--talk");
            if (!seconds)
                return std::nullopt;
            // The minimum of 1 matters, because talkSeconds above 0 is what selects the talk mode
            // after the loop.
            if (!ParseCount(seconds, 1, options.talkSeconds)) {
                error =
                    std::string("--talk: not a number of seconds of at least 1: '") + seconds + "'";
                return std::nullopt;
            }
            const char *path = needValue(i, "--talk");
            if (!path)
                return std::nullopt;
            options.talkPath = path;
        } else if (arg == "--snapshot") {
            const char *value = needValue(i, "--snapshot");
            if (!value)
                return std::nullopt;
            options.snapshotPath = value;
            if (options.snapshotPath.empty()) {
                error = "--snapshot needs a path";
                return std::nullopt;
            }
        } else if (arg == "--log-level") {
            const char *value = needValue(i, "--log-level");
            if (!value)
                return std::nullopt;
            // The level is stored as text, so it must match one of these names exactly, in lower
            // case.
            static const char *const kLevels[] = {"quiet", "panic",   "fatal", "error", "warning",
                                                  "info",  "verbose", "debug", "trace"};
            bool known = false;
            for (const char *level : kLevels)
                known = known || std::strcmp(value, level) == 0;
            if (!known) {
                error = std::string("--log-level: unknown level '") + value + "'";
                return std::nullopt;
            }
            options.logLevel = value;
        } else if (arg == "--record" || arg == "--record-only") {
            const char *value = needValue(i, arg.c_str());
            if (!value)
                return std::nullopt;
            // Both options share recordPath, so a path already there means that one of them came
            // before, even the same one. An empty path cannot slip past this test, as the
            // extension check below refuses it.
            if (!options.recordPath.empty()) {
                error = "only one of --record and --record-only, once";
                return std::nullopt;
            }
            options.recordPath = value;
            options.recordOnly = arg == "--record-only";
            // The limit of 1023 bytes leaves room for the terminator in the 1024 bytes that
            // LiveSession::StartRecord copies at most.
            if (!RecordExtensionKnown(options.recordPath) || options.recordPath.size() > 1023) {
                error = arg + ": a path of at most 1023 bytes ending in .ts, .mkv or .mp4: '" +
                        options.recordPath + "'";
                return std::nullopt;
            }
        } else if (arg == "--speed") {
            const char *value = needValue(i, "--speed");
            if (!value)
                return std::nullopt;
            options.speed = value;
            // The factor is used just to tell whether the speed is known; the text itself is what
            // Options keeps.
            if (!SpeedFactor(options.speed)) {
                error = "--speed: unknown speed '" + options.speed +
                        "' (1/16 1/8 1/4 1/2 1/1 2/1 4/1 8/1 16/1)";
                return std::nullopt;
            }
        } else if (arg == "--fisheye" || arg == "--shape") {
            const char *value = needValue(i, arg.c_str());
            if (!value)
                return std::nullopt;
            // The two options differ in their target and in the test for a known value; the text
            // is stored first, but a failed test discards the whole result.
            const bool fisheye = arg == "--fisheye";
            (fisheye ? options.fisheye : options.shape) = value;
            if (fisheye ? !FisheyeModeValue(value) : !IsTestShape(value)) {
                error = arg + ": unknown value '" + value + "'";
                return std::nullopt;
            }
        } else if (arg == "--mode") {
            const char *value = needValue(i, "--mode");
            if (!value)
                return std::nullopt;
            int64_t mode = 0;
            // The number is read into a 64-bit local and limited to 0 to 2 before it is narrowed
            // to int. "-1" fails on the minimum, "3" on the upper limit.
            if (!ParseCount(value, 0, mode) || mode > 2) {
                error = std::string("--mode: not 0, 1 or 2: '") + value + "'";
                return std::nullopt;
            }
            options.displayMode = static_cast<int>(mode);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (options.input.empty()) {
            // An empty argument also lands here and leaves input empty, so it ends in "no FILE
            // given" below unless a real name follows.
            options.input = arg;
        } else {
            error = "only one FILE, got '" + options.input + "' and '" + arg + "'";
            return std::nullopt;
        }
    }
    // Returned before the checks below, so --help works without a FILE. A bad option anywhere in
    // argv is still an error, since the loop has to finish first.
    if (options.help)
        return options;
    // The table checked the minimum of 1; this adds the upper limit, whether or not --talk was
    // given.
    if (options.talkCoder > 5) {
        error = "--talk-coder: not 1 to 5: '" + std::to_string(options.talkCoder) + "'";
        return std::nullopt;
    }
    // Talk mode plays nothing, so it returns before the FILE and playback rules. displayMode then
    // keeps -1 unless --mode set it.
    if (options.talkSeconds > 0) {
        if (!options.input.empty()) {
            error = "--talk takes no FILE";
            return std::nullopt;
        }
        if (options.talkPath.empty()) {
            error = "--talk needs a WAV path";
            return std::nullopt;
        }
        return options;
    }
    if (options.input.empty()) {
        error = "no FILE given";
        return std::nullopt;
    }
    // A count of 0 is the default and steps nothing, so "--step 0" passes without --pause-at.
    if (options.stepCount > 0 && options.pauseAt == 0) {
        error = "--step needs --pause-at";
        return std::nullopt;
    }
    if (options.snapshotAt > 0 && options.snapshotPath.empty()) {
        error = "--snapshot-at needs --snapshot";
        return std::nullopt;
    }
    // Zero is the default of both, so giving 0 explicitly cannot be told from leaving the option
    // out and is accepted.
    if ((options.offsetMs > 0 || options.imageWidth > 0) && options.snapshotFromFile.empty()) {
        error = "--offset and --width need --snapshot-from-file";
        return std::nullopt;
    }
    // Both values are still 64 bits wide here, so 4294967296 is seen as too large instead of
    // wrapping to 0 in 32 bits.
    if (options.imageWidth > 8192 || options.offsetMs > UINT32_MAX) {
        error = "--width is at most 8192, --offset at most 4294967295";
        return std::nullopt;
    }
    if (options.file && (options.fast || options.probe || !options.snapshotFromFile.empty())) {
        error =
            "--file plays at the file's own pace: not with --fast, --probe or --snapshot-from-file";
        return std::nullopt;
    }
    // A negative mode means that --mode was not given. Choosing the default here, after the loop,
    // lets --fast stand anywhere, and an explicit mode wins: "--mode 2 --fast" keeps 2.
    if (options.displayMode < 0)
        options.displayMode = options.fast ? 0 : 1;
    return options;
}
