// Command line of ryplay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct Options {
    std::string input;
    bool window = false;          // play into an own X11 window, else headless
    std::string snapshotPath;     // empty: no snapshot
    int64_t snapshotAt = 0;       // picture number to snapshot at; 0 = at the end
    std::string speed;            // speed text for RyPlayerCtrl, empty = not sent
    int64_t pauseAt = 0;          // frame number after which to pause; 0 = never
    int64_t stepCount = 0;        // pictures to step while paused
    int64_t pauseMs = 1000;       // how long a pause holds before resuming
    int64_t maxFrames = 0;        // 0 = the whole file
    bool fast = false;            // feed as fast as the engine takes frames
    int displayMode = -1;         // -1: 0 with --fast, else 1
    bool probe = false;           // only read the file and list what would be fed
    bool verbose = false;         // let FFmpeg log
    bool help = false;
    bool sound = false;           // open the stream's sound and feed its audio frames
    int64_t talkSeconds = 0;      // > 0: record the microphone this long instead of playing
    std::string talkPath;         // the WAV file the talk recording goes to
    int64_t talkCoder = 2;        // the capture's audio coder (1..5)
};

// Parses argv. On a usage error returns nothing and sets error.
std::optional<Options> ParseOptions(int argc, char **argv, std::string &error);

// Text printed by --help.
std::string UsageText();

// Playback rate factor of a speed text the library knows ("1/16" ... "16/1"),
// or nothing for any other text.
std::optional<double> SpeedFactor(const std::string &speed);
