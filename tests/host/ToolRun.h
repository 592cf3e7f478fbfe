// Runs the ryplay tool and the ffmpeg CLI for the host tool tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestMedia.h"

namespace hosttest {

struct ToolResult {
    int status = -1;  // exit status, -1 when the tool did not exit normally
    std::string out;  // standard output (the library's trace lines)
    std::string err;  // standard error (the tool's own lines)
};

// RYPLAY_PATH running in the background; environment entries are set for
// the child only.
class ToolProcess {
public:
    ToolProcess(const std::vector<std::string> &args,
                const std::map<std::string, std::string> &environment = {});
    ~ToolProcess();  // waits for the tool
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // Sends the running tool a signal (SIGINT: as Ctrl-C does).
    void Signal(int number);
    // Waits for the tool to end and collects what it wrote.
    ToolResult Wait();

private:
    std::filesystem::path folder_;
    int pid_ = -1;
};

// Runs RYPLAY_PATH with args to its end.
ToolResult RunRyplay(const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &environment = {});

struct Summary {
    uint64_t fed = 0;
    uint64_t shown = 0;
    uint64_t dropped = 0;
};

// The numbers of the "ryplay: summary:" line, or nothing without one.
std::optional<Summary> ParseSummary(const std::string &err);

// Lines of text that are not empty.
std::vector<std::string> Lines(const std::string &text);

// A temporary folder of generated streams, removed at the end.
class MediaFolder {
public:
    MediaFolder() : path_(dir_.path()) {}

    const std::filesystem::path &path() const { return path_; }
    // Encodes `seconds` of testsrc2 at 25 fps, 320x240, into name with the
    // given encoder arguments (unless already there); empty path on failure.
    std::filesystem::path Encode(const std::string &name, const std::string &encoderArgs,
                                 int seconds = 2);

private:
    rytest::TempDir dir_;
    std::filesystem::path path_;
};

// Whether the file starts with the PNG signature.
bool IsPng(const std::filesystem::path &file);

}  // namespace hosttest
