/*
 * Turns the command line into an Options value, driven by one table of option rows that also gives
 * the option list of the help text. ParseOptions looks each argument up in the table, lets the
 * row's apply function convert and store the values that follow, and remembers the row. Which way
 * of running was asked for is settled after the last argument, and the given options are then
 * checked against it, so their order on the line does not matter to those checks. A failure
 * travels up as false or nullopt with a message in error, and the half-filled Options is dropped.
 * SpeedFactor and WindowSize turn accepted texts into numbers.
 */
#include "Options.h"

#include "OutputPath.h"
#include "UrlText.h"
#include "ViewSetup.h"
#include "camera/CameraSource.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The ways ryplay runs. Each option names those it takes: given with
// another, it would be ignored.
enum Way : unsigned {
    // Each way is a bit of its own, so a row can hold several and FitsWay needs a single AND:
    // kPlaying | kCamera is 1 + 2 + 64 = 67, which meets kCamera but not kWall.
    kPlay = 1,        // FILE fed frame by frame, as none of the options below ask
    kFile = 2,        // --file
    kProbe = 4,       // --probe
    kRecordOnly = 8,  // --record-only
    kFromFile = 16,   // --snapshot-from-file
    kTalk = 32,       // --talk
    kCamera = 64,     // FILE is an rtsp:// or rtsps:// URL: a camera played live
    kTalkTo = 128,    // --talk-to
    kWall = 256,      // --wall
    // A new way has to be added here too, or --help, --verbose and --log-level would be refused
    // for it.
    kEveryWay =
        kPlay | kFile | kProbe | kRecordOnly | kFromFile | kTalk | kCamera | kTalkTo | kWall,
};

// Declared ahead because Apply takes an OptionSpec while OptionSpec holds an Apply.
struct OptionSpec;
// Takes the option's values (as many as its argument has words) into options.
using Apply = bool (*)(const OptionSpec &, const char *const *values, Options &,
                       std::string &error);

// One row of the option table. The apply function decides which member pointer must be set:
// SetFlag, SetNumber and SetText write through flag, number and text without a null check. Rows
// with a function of their own leave all three null, and that function names the members of
// Options itself.
struct OptionSpec {
    const char *name;
    // The spaces in it decide how many arguments the option consumes: "SECONDS OUT.wav" takes two.
    // Rewording it for --help can therefore change the parsing.
    const char *argument;  // its values in --help, one word each; nullptr: a flag
    // Both ends belong to the range. INT64_MAX as the maximum means no upper limit and changes the
    // wording of the error.
    int64_t minimum = 0;   // the range of a number
    int64_t maximum = 0;
    const char *help;
    // Tested by FitsWay against the one way the run has; without a common bit the option is
    // refused.
    unsigned ways;  // Way bits
    Apply apply;
    bool Options::*flag = nullptr;
    int64_t Options::*number = nullptr;
    std::string Options::*text = nullptr;
    const char *const *choices = nullptr;          // the texts it takes, ending with nullptr
    // When this is set, its answer replaces whatever the search through choices found.
    bool (*valid)(const std::string &) = nullptr;  // or a check of the text
    // Compared by exact name with the options given, which may stand before or after this one.
    const char *needs = nullptr;                   // another option it needs beside it
};

// Matched as text, so "2" or "0.5" is not a speed. SpeedFactor relies on the slash in each entry,
// and the loops over the list rely on the closing nullptr.
constexpr const char *kSpeeds[] = {"1/16", "1/8", "1/4", "1/2",  "1/1",
                                   "2/1",  "4/1", "8/1", "16/1", nullptr};
constexpr const char *kLogLevels[] = {"quiet", "panic",   "fatal", "error", "warning",
                                      "info",  "verbose", "debug", "trace", nullptr};

// Accepts the text only if all of it is one decimal number. from_chars skips no leading blanks and
// takes no plus sign; an empty text or one beyond 64 bits gives an error code, and "12x" stops
// before the end. In that last case value has already become 12, so it must not be used after
// false.
bool ParseNumber(const char *text, int64_t &value) {
    const char *end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

// Words the limits for an error: --frames gives "a number of at least 1", --mode "a number from 0
// to 2".
std::string RangeText(const OptionSpec &spec) {
    if (spec.maximum == INT64_MAX)
        return "a number of at least " + std::to_string(spec.minimum);
    return "a number from " + std::to_string(spec.minimum) + " to " + std::to_string(spec.maximum);
}

// Joins the choices with single spaces, for the help and for errors. The list itself must not be
// null; an empty one gives an empty text.
std::string ChoicesText(const char *const *choices) {
    std::string text;
    for (const char *const *choice = choices; *choice; ++choice)
        text += std::string(text.empty() ? "" : " ") + *choice;
    return text;
}

// Parses straight into the caller's value and checks the range afterwards, so a number out of
// range is left there on failure. That does no harm because ParseOptions then returns no Options
// at all.
bool TakeNumber(const OptionSpec &spec, const char *text, int64_t &value, std::string &error) {
    // The parse has to come first: the range tests are meaningful only for a value it has set.
    if (!ParseNumber(text, value) || value < spec.minimum || value > spec.maximum) {
        error = std::string(spec.name) + ": not " + RangeText(spec) + ": '" + text + "'";
        return false;
    }
    return true;
}

// Repeating a flag changes nothing, since it can only be set.
bool SetFlag(const OptionSpec &spec, const char *const *, Options &options, std::string &) {
    options.*spec.flag = true;
    return true;
}

// Given twice, the later number overwrites the earlier one.
bool SetNumber(const OptionSpec &spec, const char *const *values, Options &options,
               std::string &error) {
    return TakeNumber(spec, values[0], options.*spec.number, error);
}

// Stores a text after checking it against the row's choices or its valid function. A row with
// neither, such as --snapshot, takes any text that is not empty.
bool SetText(const OptionSpec &spec, const char *const *values, Options &options,
             std::string &error) {
    const std::string value = values[0];
    if (value.empty()) {
        error = std::string(spec.name) + " needs " + spec.argument;
        return false;
    }
    // Starts out true when the row has nothing to check against, which also keeps the loop below
    // from running.
    bool known = !spec.choices && !spec.valid;
    for (const char *const *choice = spec.choices; choice && *choice && !known; ++choice)
        known = value == *choice;
    if (spec.valid)
        known = spec.valid(value);
    // For --speed 3 the message ends with the whole list of speeds in brackets; a row with a valid
    // function has no list to show.
    if (!known) {
        error = std::string(spec.name) + ": unknown value '" + value + "'" +
                (spec.choices ? " (" + ChoicesText(spec.choices) + ")" : "");
        return false;
    }
    options.*spec.text = value;
    return true;
}

// Serves both --record and --record-only and tells them apart by the row's name, so renaming
// --record-only in the table means changing the comparison here as well.
bool SetRecord(const OptionSpec &spec, const char *const *values, Options &options,
               std::string &error) {
    // The stored path doubles as the mark that one of the two was already seen, so repeating the
    // same option is refused too. This test must stay ahead of the assignment below.
    if (!options.recordPath.empty()) {
        error = "only one of --record and --record-only, once";
        return false;
    }
    options.recordPath = values[0];
    options.recordOnly = std::strcmp(spec.name, "--record-only") == 0;
    // size() counts bytes, so a path with characters of several bytes reaches the limit with fewer
    // characters; exactly 1023 still passes.
    if (!OutputExtensionKnown(options.recordPath, OutputKind::Record) ||
        options.recordPath.size() > 1023) {
        error = std::string(spec.name) + ": a path of at most 1023 bytes ending in .ts, .mkv or " +
                ".mp4: '" + options.recordPath + "'";
        return false;
    }
    return true;
}

// Reads two values without checking that they exist: ParseOptions has already counted them from
// the two words of the row's argument. The lower limit of 1 second comes from the row as well.
bool SetTalk(const OptionSpec &spec, const char *const *values, Options &options,
             std::string &error) {
    if (!TakeNumber(spec, values[0], options.talkSeconds, error))
        return false;
    options.talkPath = values[1];
    if (options.talkPath.empty()) {
        error = "--talk needs SECONDS OUT.wav: OUT.wav is empty";
        return false;
    }
    return true;
}

#ifdef RYPLAY_TALK_TO
// The URL is never repeated with its user and password.
bool SetTalkTo(const OptionSpec &, const char *const *values, Options &options,
               std::string &error) {
    // Stored before it is checked; on failure ParseOptions gives no Options back, so a refused URL
    // does not reach the caller.
    options.talkTo = values[0];
    if (!IsRtspUrl(options.talkTo)) {
        error = "--talk-to: not an rtsp:// URL with a host: '" + MaskedUrl(options.talkTo) + "'";
        return false;
    }
    return true;
}
#endif

// Serves as a yes or no check for SetText. The parsed value is dropped and the text itself is what
// Options keeps.
bool IsFisheyeMode(const std::string &text) { return FisheyeModeValue(text).has_value(); }

bool IsWindowSize(const std::string &text) { return WindowSize(text).has_value(); }

// The value is never echoed: it may hold a password.
bool SetUser(const OptionSpec &, const char *const *values, Options &options, std::string &error) {
    const std::string user = values[0];
    // A name with a colon is refused whole rather than cut there, so "name:word" is never taken as
    // the user "name".
    if (user.empty() || user.find(':') != std::string::npos) {
        error =
            "--user takes the user's NAME only; the password comes from RYPLAY_PASSWORD or "
            "the prompt";
        return false;
    }
    options.user = user;
    return true;
}

constexpr const char *kTransports[] = {"tcp", "udp", nullptr};

// No int64_t can exceed it, so TakeNumber's upper test never fails, and RangeText recognises it to
// leave the upper end out of its message.
constexpr int64_t kAny = INT64_MAX;
constexpr unsigned kPlaying = kPlay | kFile;  // the options of a playback

// This and the next two builders pair the member pointer with the apply function that writes
// through it, so a row cannot get one without the other. Fields left out keep their defaults, here
// null pointers and a range of 0 to 0 that SetFlag does not read.
constexpr OptionSpec Flag(const char *name, bool Options::*flag, unsigned ways, const char *help) {
    return {.name = name,
            .argument = nullptr,
            .help = help,
            .ways = ways,
            .apply = SetFlag,
            .flag = flag};
}

// The limits are checked by SetNumber when the option is read; needs is checked by ParseOptions
// once all the options are known.
constexpr OptionSpec Number(const char *name, const char *argument, int64_t minimum,
                            int64_t maximum, int64_t Options::*number, unsigned ways,
                            const char *help, const char *needs = nullptr) {
    return {.name = name,
            .argument = argument,
            .minimum = minimum,
            .maximum = maximum,
            .help = help,
            .ways = ways,
            .apply = SetNumber,
            .number = number,
            .needs = needs};
}

// A row with only a valid function passes nullptr for choices to reach the last parameter, as
// --fisheye and --wall-size do.
constexpr OptionSpec Text(const char *name, const char *argument, std::string Options::*text,
                          unsigned ways, const char *help, const char *const *choices = nullptr,
                          bool (*valid)(const std::string &) = nullptr) {
    return {.name = name,
            .argument = argument,
            .help = help,
            .ways = ways,
            .apply = SetText,
            .text = text,
            .choices = choices,
            .valid = valid};
}

// For options whose values need a function of their own. The minimum matters only if that function
// calls TakeNumber, as SetTalk does; the other rows pass 0.
constexpr OptionSpec Special(const char *name, const char *argument, int64_t minimum, unsigned ways,
                             Apply apply, const char *help) {
    return {.name = name,
            .argument = argument,
            .minimum = minimum,
            .maximum = kAny,
            .help = help,
            .ways = ways,
            .apply = apply};
}

// Every option, in the order --help shows them. A number's range, a text's
// choices and the ways of running an option goes with are checked here.
const OptionSpec kOptions[] = {
    Flag("--window", &Options::window, kPlaying | kCamera,
         "play into a window of its own (X11: on DISPLAY); default headless"),
    Text("--snapshot", "PATH", &Options::snapshotPath, kPlaying | kCamera,
         "write a snapshot (.png, .jpg, .bmp) of the picture shown"),
    Number("--snapshot-at", "N", 1, kAny, &Options::snapshotAt, kPlaying,
           "take it once N pictures were shown (default: at the end)", "--snapshot"),
    Text("--speed", "TEXT", &Options::speed, kPlaying, "playback speed:", kSpeeds),
    Number("--pause-at", "N", 1, kAny, &Options::pauseAt, kPlaying,
           "pause after frame N was fed, then resume"),
    Number("--step", "K", 0, kAny, &Options::stepCount, kPlaying, "step K pictures while paused",
           "--pause-at"),
    Number("--pause-ms", "MS", 0, kAny, &Options::pauseMs, kPlaying,
           "how long the pause holds before resuming (default 1000)", "--pause-at"),
    Number("--frames", "N", 1, kAny, &Options::maxFrames, kPlaying | kProbe | kRecordOnly | kCamera,
           "feed at most N frames"),
    Flag("--fast", &Options::fast, kPlay | kRecordOnly,
         "feed as fast as the engine takes frames, not at the stream's pace"),
    Flag("--as-stored", &Options::asStored, kPlay | kProbe | kRecordOnly,
         "feed each frame as the file holds it (delimiters, SEI, three-byte start codes), no "
         "parameter sets put first"),
    Number("--mode", "M", 0, 2, &Options::displayMode, kPlay | kCamera | kWall,
           "display mode 0 lowest latency, 1 smooth, 2 buffered (default 1, or 0 with --fast, "
           "a camera or --wall)"),
    Flag("--stretch", &Options::stretch, kPlay | kCamera | kWall,
         "fill the window with the picture instead of keeping its shape between black bars"),
    Flag("--file", &Options::file, kFile,
         "play FILE as a record file: the library reads and paces it (--pause-at, --frames and "
         "--snapshot-at count pictures)"),
    Text("--snapshot-from-file", "PATH", &Options::snapshotFromFile, kFromFile,
         "only write one picture of FILE (.png, .jpg, .bmp) with RySnapshotFromFile"),
    Number("--offset", "MS", 0, UINT32_MAX, &Options::offsetMs, kFromFile,
           "its picture: the first at or after MS ms (default 0)"),
    Number("--width", "W", 0, 8192, &Options::imageWidth, kFromFile,
           "its width, at most 8192, height by the aspect ratio (default: its own)"),
    Flag("--probe", &Options::probe, kProbe,
         "only read the file and list the frames it would feed"),
    Special("--record", "OUT", 0, kPlay, SetRecord,
            "record while playing (RyStartRecord) into OUT: .ts, .mkv or .mp4 (fragmented); OUT "
            "must not exist"),
    Special("--record-only", "OUT", 0, kRecordOnly, SetRecord,
            "feed a record object (RyCreateRecordObject) instead of a display, as fast as it "
            "takes the frames"),
    Text("--fisheye", "MODE", &Options::fisheye, kPlay | kCamera,
         "dewarp a fisheye camera's picture: single, panorama, dual or quad, optionally :ceiling "
         "(default), :wall or :table",
         nullptr, IsFisheyeMode),
    Text("--shape", "KIND", &Options::shape, kPlay | kCamera,
         "draw a test shape over the picture: rect or label", nullptr, IsTestShape),
    Flag("--verbose", &Options::verbose, kEveryWay,
         "show FFmpeg's messages and count the engine's messages"),
    Flag("--sound", &Options::sound, kPlaying | kRecordOnly | kCamera,
         "open the stream's sound (RyOpenSound) and feed the file's or camera's audio frames "
         "(G.711, G.726, PCM at 8 kHz mono, or AAC); with --record-only they go into the record"),
    Special("--talk", "SECONDS OUT.wav", 1, kTalk, SetTalk,
            "record the microphone through RyOpenTalk for SECONDS and write the decoded blocks "
            "to OUT.wav (no FILE)"),
    Number("--talk-coder", "N", 1, 5, &Options::talkCoder, kTalk,
           "the talk capture's audio coder: 1 G.711 mu-law, 2 A-law (default), 3 G.726, 4 AAC, "
           "5 PCM"),
#ifdef RYPLAY_TALK_TO
    Special("--talk-to", "URL", 0, kTalkTo, SetTalkTo,
            "send the microphone (RyOpenTalk) to the audio backchannel of the camera at the "
            "rtsp:// URL, in G.711 as it asks, until interrupted (no FILE); a user without a "
            "password in the URL takes it from RYPLAY_PASSWORD"),
    Number("--talk-seconds", "N", 1, kAny, &Options::talkToSeconds, kTalkTo,
           "stop talking to the camera after N seconds"),
#endif
    Text("--log-level", "LEVEL", &Options::logLevel, kEveryWay & ~kProbe,
         "the engine's log level (default warning, info with --verbose):", kLogLevels),
    Flag("--wall", &Options::wall, kWall,
         "play every INPUT (stream files, rtsp:// cameras) at once, each in a tile of one "
         "window with its name and state; Enter or a double-click enlarges a tile and back, "
         "digits then Enter enlarge tile N, q quits; headless (no display) one status line per "
         "input every second"),
    Flag("--loop", &Options::loop, kWall, "start each file again at its end (default: it ends)"),
    Flag("--headless", &Options::headless, kWall, "no window even where a display is usable"),
    Number("--seconds", "S", 1, kAny, &Options::wallSeconds, kWall,
           "end the wall after S seconds (default: at q, or once every input ended headless)"),
    Text("--wall-size", "WxH", &Options::wallSize, kWall,
         "the wall window's size (default: most of the screen)", nullptr, IsWindowSize),
    Number("--decoder-threads", "N", 0, kAny, &Options::decoderThreads,
           kPlaying | kFromFile | kCamera | kWall,
           "the engine's decoder thread budget for all ports (RY_DECODER_THREADS; 0 = each port "
           "its mode's threads)"),
    Text("--picture-log", "PATH", &Options::pictureLog, kPlay | kCamera,
         "write a line per picture shown to PATH: its timestamp (ms) and a hash of its pixels"),
    Text("--transport", "MODE", &Options::transport, kCamera | kWall,
         "a camera's RTP interleaved on the RTSP connection (tcp, the default) or over UDP:",
         kTransports),
    Number("--retries", "N", -1, kAny, &Options::retries, kCamera | kWall,
           "reconnect to a camera N times after failures in a row, waiting 0.5 s doubling up to "
           "8 s, resuming at the next key frame; -1 for ever (default 3, with --wall -1)"),
    Number("--stall-ms", "MS", 100, 600000, &Options::stallMs, kCamera | kWall,
           "a camera that sends no packet for MS ms has stalled: reconnect (default 3000; a "
           "connect gets at least 5 s for its first packet)"),
    Special("--user", "NAME", 0, kCamera, SetUser,
            "the camera's user; the password comes from the environment variable "
            "RYPLAY_PASSWORD, else from a prompt on the terminal (a user:password in the URL "
            "works too, but shows in the process list)"),
    Flag("--help", &Options::help, kEveryWay, "this text"),
};

// The options that choose a way of running other than playing FILE.
struct WayOption {
    // Exactly one bit, unlike OptionSpec::ways.
    Way way;
    // In kWays this must equal the option's name in kOptions letter for letter, since ParseOptions
    // finds the way by comparing the two. It is also what the error messages show.
    const char *name;
};
// Playing a FILE has no entry: a null WayOption pointer stands for kPlay. The order here is the
// order in which FitsWay lists the ways an option goes with.
constexpr WayOption kWays[] = {{kFile, "--file"},
                               {kProbe, "--probe"},
                               {kRecordOnly, "--record-only"},
                               {kFromFile, "--snapshot-from-file"},
                               {kTalk, "--talk"},
                               {kTalkTo, "--talk-to"},
                               {kWall, "--wall"}};
// Chosen by FILE rather than by an option.
constexpr WayOption kCameraWay = {kCamera, "an rtsp:// URL"};

// Compares whole names, so neither a shortened option nor "--name=value" is found. The result
// points into the static table and stays valid, which lets ParseOptions collect such pointers.
// Null means the argument is an input or an unknown option.
const OptionSpec *FindOption(const std::string &name) {
    for (const OptionSpec &spec : kOptions) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

// Counts one more value than there are spaces: none for a flag, 1 for "PATH", 2 for "SECONDS
// OUT.wav". The words must be separated by single spaces, or a value too many would be demanded.
size_t ValueCount(const OptionSpec &spec) {
    if (!spec.argument)
        return 0;
    size_t count = 1;
    for (const char *c = spec.argument; *c; ++c)
        count += *c == ' ' ? 1 : 0;
    return count;
}

// The argument's words, word `index` of them.
std::string ArgumentWord(const OptionSpec &spec, size_t index) {
    // Drops index words from the front and returns the next one. For word 1 of "SECONDS OUT.wav"
    // the space is at 7, so 8 characters go and "OUT.wav" remains. The index must be below
    // ValueCount: after the last word find gives npos, npos + 1 wraps to 0 and nothing more is
    // erased. A flag must not be passed, as its argument is null.
    std::string words = spec.argument;
    for (size_t i = 0; i < index; ++i)
        words.erase(0, words.find(' ') + 1);
    return words.substr(0, words.find(' '));
}

// Whether the option, given for a run of the given way, would be ignored:
// then error says so.
bool FitsWay(const OptionSpec &spec, const WayOption *way, std::string &error) {
    // No way chosen means plain playing, hence kPlay for a null pointer.
    if ((spec.ways & (way ? way->way : kPlay)) != 0)
        return true;
    if (way) {
        error = std::string(spec.name) + " does not go with " + way->name;
        return false;
    }
    std::string with;
    for (const WayOption &other : kWays) {
        if ((spec.ways & other.way) != 0)
            with += std::string(with.empty() ? "" : " or ") + other.name;
    }
    // The camera is not in kWays because no option selects it, so it is added to the list by hand.
    if ((spec.ways & kCamera) != 0)
        with += std::string(with.empty() ? "" : " or ") + kCameraWay.name;
    error = std::string(spec.name) + " goes only with " + with;
    return false;
}

// Help text words wrapped to 80 columns from column 22.
void AppendHelp(std::string &text, const OptionSpec &spec) {
    constexpr size_t kColumn = 22;
    std::string line = "  " + std::string(spec.name) + (spec.argument ? " " : "") +
                       (spec.argument ? spec.argument : "");
    // A name that reaches the help column gets a line to itself: "  --talk SECONDS OUT.wav" is 24
    // characters, not below 22. A shorter one, at most 21, keeps at least one blank before its
    // help.
    if (line.size() >= kColumn) {
        text += line + "\n";
        line.clear();
    }
    // Pads a short name up to the column; after the clear above it makes a line of 22 blanks
    // instead.
    line.resize(kColumn, ' ');
    std::string help = spec.help;
    if (spec.choices)
        help += " " + ChoicesText(spec.choices);
    size_t at = 0;
    bool first = true;
    while (at < help.size()) {
        size_t end = help.find(' ', at);
        if (end == std::string::npos)
            end = help.size();
        const std::string word = help.substr(at, end - at);
        // The 1 is the blank before the word: a line of 73 still takes a word of 6, which makes
        // 80, but not one of 7. The first word of a line is placed without this test, so a word
        // longer than the 58 columns available runs over instead of being put off again and again.
        if (!first && line.size() + 1 + word.size() > 80) {
            text += line + "\n";
            line.assign(kColumn, ' ');
            first = true;
        }
        line += (first ? "" : " ") + word;
        first = false;
        // Steps over the space; after the last word it lies past the end of the text and ends the
        // loop.
        at = end + 1;
    }
    // The loop writes out only full lines, so the last one is still pending here.
    text += line + "\n";
}

}  // namespace

// Gives the factor for a text of kSpeeds, such as 0.25 for "1/4" and 16 for "16/1", and nullopt
// for anything else, even a fraction like "3/4".
std::optional<double> SpeedFactor(const std::string &speed) {
    for (const char *const *text = kSpeeds; *text; ++text) {
        if (speed != *text)
            continue;
        const char *slash = std::strchr(*text, '/');
        // strtod stops at the slash, so the first call reads just the number in front of it. slash
        // is used unchecked because the text is known to be one of kSpeeds.
        return std::strtod(*text, nullptr) / std::strtod(slash + 1, nullptr);
    }
    return std::nullopt;
}

// Takes WIDTHxHEIGHT with a small x, so "1280x720" gives 1280 and 720. Text is split at the first
// x, and "1280x720x2" fails because "720x2" is no number.
std::optional<std::pair<int, int>> WindowSize(const std::string &text) {
    const size_t x = text.find('x');
    int64_t width = 0, height = 0;
    // The test for a missing x must stand first: it keeps substr from being called with positions
    // made from npos.
    if (x == std::string::npos || !ParseNumber(text.substr(0, x).c_str(), width) ||
        !ParseNumber(text.substr(x + 1).c_str(), height))
        return std::nullopt;
    // Both sides may be 16 to 8192 inclusive, which also makes the casts to int below lossless.
    if (width < 16 || width > 8192 || height < 16 || height > 8192)
        return std::nullopt;
    return std::make_pair(static_cast<int>(width), static_cast<int>(height));
}

// The option list comes from kOptions and follows any change there, but the usage lines, the ways
// named and the exit statuses are fixed text to be kept in step by hand.
std::string UsageText() {
    std::string text =
        "usage: ryplay [options] FILE\n"
        "       ryplay [options] rtsp://[USER:PASS@]HOST[:PORT]/PATH   (or rtsps://)\n"
        "       ryplay --talk SECONDS OUT.wav [--talk-coder N]\n"
#ifdef RYPLAY_TALK_TO
        "       ryplay --talk-to rtsp://[USER[:PASS]@]HOST[:PORT]/PATH [--talk-seconds N]\n"
#endif
        "       ryplay --wall [options] INPUT...\n"
        "Plays an H.264 or H.265 stream file (raw Annex B, MP4, MKV or MPEG-TS) through\n"
        "libRYDisplay.so, frame by frame, as a camera client feeds a live stream; given a\n"
        "camera's URL, plays the camera live (video H.264/H.265, sound G.711, AAC or PCM)\n"
        "until interrupted, --frames were fed, or its retries are used up.\n"
        "\n"
        "options:\n";
    for (const OptionSpec &spec : kOptions)
        AppendHelp(text, spec);
    return text +
           "\n"
#ifdef RYPLAY_TALK_TO
           "--file, --probe, --record-only, --snapshot-from-file, --talk, --talk-to and\n"
           "--wall each choose another way of running, as does a camera's URL; an option\n"
           "that way would ignore is refused.\n"
#else
           "--file, --probe, --record-only, --snapshot-from-file, --talk and --wall each\n"
           "choose another way of running, as does a camera's URL; an option that way would\n"
           "ignore is refused.\n"
#endif
           "A progress line is shown on a terminal; the last line on stderr is the summary:\n"
           "  ryplay: summary: frames fed F, pictures shown S, frames dropped D,\n"
           "  P pictures/s, T s\n"
           "A camera's failures each get a line (credentials in the URL shown as ***), the\n"
           "last picture stays, and ryplay reconnects; at its end a camera's latency line\n"
           "tells the time from an access unit's last packet to its picture shown.\n"
           "Exit status: 0 played, 1 the file or the camera's stream cannot be played,\n"
           "2 usage error (also an output path that cannot be written), 3 the library or\n"
           "the display failed, 130 interrupted (Ctrl-C), after the summary; a camera whose\n"
           "retries were used up: 4 cannot connect (refused or unreachable), 5 no such path\n"
           "(404), 6 not authorized (401), 7 the stream stalled (no packet, or no answer,\n"
           "for --stall-ms), 8 the server ended the stream or went away.\n"
#ifdef RYPLAY_TALK_TO
           "--talk-to also: 4 the camera cannot be reached or refused the stream, 5 it has no\n"
           "such stream (404), 6 it refused the user and password (401), 8 it ended the\n"
           "session, 9 it offers no G.711 audio backchannel.\n"
#endif
        ;
}

// Reads all the arguments first, then checks how they fit together. It returns nullopt with error
// set on the first problem found; on success error is left alone.
std::optional<Options> ParseOptions(int argc, char **argv, std::string &error) {
    Options options;
    // Rows in the order given, with repeats. Options alone cannot tell a default from the same
    // value given explicitly.
    std::vector<const OptionSpec *> given;
    const WayOption *way = nullptr;  // the first option that chose a way, if any
    for (int i = 1; i < argc; ++i) {
        // Comparing with a std::string compares the characters, not the pointers.
        const std::string arg = argv[i] == std::string("-h") ? "--help" : argv[i];
        const OptionSpec *spec = FindOption(arg);
        if (!spec) {
            // A lone "-" and an empty argument count as inputs. A file whose name begins with a
            // dash has to be written with a path in front, such as ./-name.
            if (!arg.empty() && arg[0] == '-' && arg != "-") {
                error = "unknown option " + arg;
                return std::nullopt;
            }
            // input keeps the first name that is not empty, while inputs collects them all for
            // --wall and for the test for more than one FILE.
            if (options.input.empty())
                options.input = arg;
            options.inputs.push_back(arg);
            continue;
        }
        const size_t count = ValueCount(*spec);
        // The last value sits at i + count and must lie below argc. For "ryplay --talk 5" that is
        // 1 + 2 against 3, so it fails; have is 3 - 1 - 1 = 1, and the message ends with "OUT.wav
        // is missing". A flag has count 0 and never gets here, so argument is not null.
        if (i + static_cast<int>(count) >= argc) {
            const size_t have = static_cast<size_t>(argc - 1 - i);
            error = std::string(spec->name) + " needs " + spec->argument;
            if (count > 1)
                error += ": " + ArgumentWord(*spec, have) + " is missing";
            return std::nullopt;
        }
        // Values are handed over as they stand, even with a leading dash, which is what lets
        // "--retries -1" through.
        if (!spec->apply(*spec, argv + i + 1, options, error))
            return std::nullopt;
        // Skips the values; the loop's own step then skips the option itself.
        i += static_cast<int>(count);
        given.push_back(spec);
        // The first such option wins. A second one is caught later by FitsWay, since its row
        // allows just its own way: "--probe --wall" ends in "--wall does not go with --probe".
        for (const WayOption &candidate : kWays) {
            if (!way && std::strcmp(candidate.name, spec->name) == 0)
                way = &candidate;
        }
    }
    // Returns before the checks below, so --help works without a FILE or beside options that do
    // not fit. A mistake met while reading the arguments is still reported first.
    if (options.help)
        return options;
    // A wall takes cameras among its inputs; alone, a camera's URL is a way of its own.
    const bool wall = way && way->way == kWall;
    options.camera = !wall && camera::IsCameraUrl(options.input);
    if (options.camera) {
        if (way) {
            error = std::string(way->name) + " does not take " + kCameraWay.name;
            return std::nullopt;
        }
        // From here on the URL counts like a chosen way, so FitsWay measures the options against
        // kCamera and refuses --fast, for instance.
        way = &kCameraWay;
    }
    auto isGiven = [&](const char *name) {
        for (const OptionSpec *spec : given) {
            if (std::strcmp(spec->name, name) == 0)
                return true;
        }
        return false;
    };
    // Done after the loop because both the way and a needed option may come later on the line:
    // "--step 2 --pause-at 5" is accepted in either order.
    for (const OptionSpec *spec : given) {
        if (!FitsWay(*spec, way, error))
            return std::nullopt;
        if (spec->needs && !isGiven(spec->needs)) {
            error = std::string(spec->name) + " needs " + spec->needs;
            return std::nullopt;
        }
    }
    // Both names go through MaskedUrl because an input may be a camera's URL with a password in
    // it.
    if (options.inputs.size() > 1 && !wall) {
        error = "only one FILE, got '" + MaskedUrl(options.inputs[0]) + "' and '" +
                MaskedUrl(options.inputs[1]) + "'";
        return std::nullopt;
    }
    // These two ways play nothing, so they return before the test for a missing FILE and the
    // choice of a display mode.
    if (way && (way->way == kTalk || way->way == kTalkTo)) {
        if (!options.input.empty()) {
            error = std::string(way->name) + " takes no FILE";
            return std::nullopt;
        }
        return options;
    }
    if (options.input.empty()) {
        error = options.wall ? "--wall needs at least one INPUT" : "no FILE given";
        return std::nullopt;
    }
    // --mode accepts 0 to 2, so a negative value means it was not given. An explicit mode is kept,
    // even 1 together with --fast.
    if (options.displayMode < 0)
        options.displayMode = options.fast || options.camera || options.wall ? 0 : 1;
    // A wall keeps trying each camera.
    if (wall && !isGiven("--retries"))
        options.retries = -1;
    return options;
}
