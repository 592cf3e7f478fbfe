// The camera tests' processes: the RTSP test server (rtsp_server.py) on
// 127.0.0.1 and ryplay, each killed when its test ends (or when the test
// process dies), every wait bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cameratest {

// A child process with standard output and error going to files.
class Process {
public:
    Process(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const std::filesystem::path &out, const std::filesystem::path &err);
    ~Process();  // kills and reaps it if it still runs
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const;
    // The exit status, or -1 when it was killed by a signal; kills it
    // (SIGKILL) when it did not end within timeout, then also -1.
    int Wait(std::chrono::milliseconds timeout);
    void Kill();

private:
    pid_t pid_ = -1;
};

// A temporary folder, removed at the end.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string ReadAll(const std::filesystem::path &file);

// The test camera: serves /NAME for each NAME=FILE.mkv (and /secure/NAME
// for user), printing "port N" once it listens.
class CameraServer {
public:
    struct Setup {
        std::vector<std::pair<std::string, std::filesystem::path>> media;
        std::string user;  // NAME:PASS, empty: no secure mounts
        double dropPercent = 0;
        int port = 0;  // 0: a free one
    };

    explicit CameraServer(const Setup &setup);
    ~CameraServer();
    CameraServer(const CameraServer &) = delete;
    CameraServer &operator=(const CameraServer &) = delete;

    // Whether it listens; the port then.
    bool Listening() const { return port_ > 0; }
    int port() const { return port_; }
    std::string Url(const std::string &path, const std::string &credentials = {}) const;
    void Pause() const;   // SIGSTOP: the camera stalls
    void Resume() const;  // SIGCONT
    void Kill();          // SIGKILL: the camera goes away
    // What it printed (its "drop MS" lines among them).
    std::string Output() const;

private:
    Folder folder_;
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// ryplay with args, killed after timeout.
RunResult RunRyplay(const std::vector<std::string> &args,
                    const std::map<std::string, std::string> &env = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// ryplay started in the background, for tests that act on the server while
// it plays.
class RyplayRun {
public:
    explicit RyplayRun(const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &env = {});
    RunResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Whether its standard error came to hold text within timeout.
    bool WaitForLine(const std::string &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    Folder folder_;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<Process> process_;
};

// Seconds of testsrc2 at 25 fps with a 440 Hz tone, encoded with the given
// arguments into a Matroska file of the shared media folder (made once).
std::filesystem::path Media(const std::string &name, const std::string &arguments, int seconds = 3);

// The lines "POSITION HASH" of a --picture-log file, in order.
using Pictures = std::vector<std::pair<uint32_t, std::string>>;
Pictures PictureLog(const std::filesystem::path &file);

// The figures of ryplay's latency line, empty without one.
struct Latency {
    size_t count = 0;
    double minMs = 0, medianMs = 0, p99Ms = 0, maxMs = 0;
};
std::optional<Latency> ParseLatency(const std::string &err);

}  // namespace cameratest
