// Command line of ryplay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    std::string input;
    bool window = false;          // play into a window of its own, else headless
    std::string snapshotPath;     // empty: no snapshot
    int64_t snapshotAt = 0;       // picture number to snapshot at; 0 = at the end
    std::string speed;            // speed text for RyPlayerCtrl, empty = not sent
    int64_t pauseAt = 0;          // frame number after which to pause; 0 = never
    int64_t stepCount = 0;        // pictures to step while paused
    int64_t pauseMs = 1000;       // how long a pause holds before resuming
    int64_t maxFrames = 0;        // 0 = the whole file
    bool fast = false;            // feed as fast as the engine takes frames
    bool asStored = false;        // feed the access units as the file holds them
    int64_t displayMode = -1;     // -1: 0 with --fast, else 1
    bool stretch = false;         // fill the window instead of keeping the picture's shape
    bool probe = false;           // only read the file and list what would be fed
    bool verbose = false;         // let FFmpeg log
    std::string logLevel;         // the engine's log level (RY_ENGINE_LOG_LEVEL), empty = as set
    std::string recordPath;       // --record or --record-only: the file (.ts .mkv .mp4)
    bool recordOnly = false;      // feed a record object instead of a display
    std::string fisheye;          // --fisheye text, empty: as the camera sends it
    std::string shape;            // --shape text, empty: none
    int64_t decoderThreads = -1;  // the engine's RY_DECODER_THREADS, -1 = as set
    bool help = false;
    bool file = false;             // play FILE as a record file (objectType 1)
    std::string snapshotFromFile;  // image to write with RySnapshotFromFile; empty: none
    int64_t offsetMs = 0;          // its picture: the first at or after this many ms
    int64_t imageWidth = 0;        // its width; 0 keeps the picture's size
    bool sound = false;            // open the stream's sound and feed its audio frames
    int64_t talkSeconds = 0;       // > 0: record the microphone this long instead of playing
    std::string talkPath;          // the WAV file the talk recording goes to
    int64_t talkCoder = 2;         // the capture's audio coder (1..5)
    std::string pictureLog;        // --picture-log: a line per picture shown; empty: none
    // A camera (FILE an rtsp:// or rtsps:// URL):
    std::string transport = "tcp";    // tcp (interleaved) or udp
    int64_t retries = 3;              // reconnects after failures in a row; -1 forever
    int64_t stallMs = 3000;           // no packet for this long: the stream stalled
    std::string user;                 // --user NAME; the password from RYPLAY_PASSWORD or a prompt
    bool camera = false;              // FILE is a camera's URL
    std::string talkTo;               // --talk-to: the camera's rtsp:// URL, empty: none
    int64_t talkToSeconds = 0;        // how long to talk to it; 0 = until interrupted
    bool wall = false;                // --wall: every input in a tile of one window
    std::vector<std::string> inputs;  // the wall's inputs (files, rtsp:// cameras)
    bool loop = false;                // the wall's files start again at their end
    bool headless = false;            // the wall shows no window even with a display
    int64_t wallSeconds = 0;          // the wall ends after this long; 0 = when told
    std::string wallSize;             // the wall window's size WxH, empty: most of the screen
};

// Parses argv with the option table of Options.cpp: an unknown option, a
// value out of its range, or an option that the way of running (playing,
// a camera's rtsp:// URL, --file, --probe, --record-only, --snapshot-from-file,
// --talk, --talk-to, --wall) would ignore is a usage error: returns nothing
// and sets error.
std::optional<Options> ParseOptions(int argc, char **argv, std::string &error);

// Text printed by --help, made from the same table.
std::string UsageText();

// Playback rate factor of a speed text the library knows ("1/16" ... "16/1"),
// or nothing for any other text.
std::optional<double> SpeedFactor(const std::string &speed);

// The width and height of a "WxH" text (each 16 to 8192), or nothing.
std::optional<std::pair<int, int>> WindowSize(const std::string &text);
