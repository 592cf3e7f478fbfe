// ryplay --wall as a host runs it: N 1080p25 H.264 streams read from disk,
// each on a port of its own, headless and in tiles of one window on a private
// Xvfb; and, side "cameras", the same stream from N cameras of the test RTSP
// server on 127.0.0.1 (tests/host/camera/rtsp_server.py, each client its own
// stream from the file's start; a fresh server for each run), headless. The
// sides take turns within each run. Each measurement is one ryplay
// process of its own, playing --seconds of video; its CPU (user and system,
// from wait4, less what it spent opening its inputs, which the wall's first
// line marks and open-cpu/stream shows) is divided by the streams and the
// seconds (cpu/stream) and,
// for a fair comparison of sides that show different shares of their
// pictures, by the seconds of video shown (cpu/shown-s: CPU over pictures
// shown / 25). Prints, per stream count and side, min/median/max over the
// runs, and the cameras' cpu/shown-s against the files' headless. Neither the
// X server's CPU nor the RTSP server's is counted.
//
//     ryplay_wall_benchmark [--streams 16,40] [--seconds 9] [--runs 3]
//                           [--sides headless,window,cameras] [--file STREAM]
//
// --file plays a stream of one's own (Annex B H.264, 25 fps, at least
// --seconds long for the cameras) instead of the benchmark's ten seconds of
// noisy 1080p at about 8 Mbit/s. Files loop; a camera's stream ends with its
// file, so --seconds stays below the file's length.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Spread.h"
#include "TestMedia.h"
#include "XvfbServer.h"

extern char **environ;

namespace {

constexpr int kFrameRate = 25;

struct Settings {
    std::vector<int> streams{16, 40};
    int seconds = 9;
    int runs = 3;
    std::vector<std::string> sides{"headless", "window", "cameras"};
    std::string file;
};

struct Result {
    double cpuPerStream = -1;     // CPU seconds per stream per second of video
    double cpuPerShown = -1;      // CPU seconds per second of video shown
    double shownShare = 0;        // pictures shown of those due
    double openCpuPerStream = 0;  // CPU seconds per input before the wall played
};

// User and system CPU seconds of a running process so far.
double processCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::stringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 (utime, stime); the stream starts at field 3.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14)
            ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> words;
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, ',');)
        words.push_back(word);
    return words;
}

Settings parse(int argc, char **argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--streams") {
            s.streams.clear();
            for (const std::string &word : split(value))
                s.streams.push_back(std::atoi(word.c_str()));
        } else if (key == "--seconds") {
            s.seconds = std::max(2, std::atoi(value.c_str()));
        } else if (key == "--runs") {
            s.runs = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--sides") {
            s.sides = split(value);
        } else if (key == "--file") {
            s.file = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    return s;
}

// One ryplay --wall run; its standard error goes to errFile.
Result runWall(const Settings &s, const std::string &side, const std::vector<std::string> &inputs,
               const std::string &display, const std::string &errFile) {
    std::vector<std::string> argv = {RYPLAY_PATH, "--wall", "--loop", "--seconds",
                                     std::to_string(s.seconds)};
    if (side != "window")
        argv.push_back("--headless");
    else
        argv.insert(argv.end(), {"--wall-size", "1920x1080"});
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    std::vector<char *> args;
    for (std::string &arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        if (std::string(*entry).rfind("DISPLAY=", 0) != 0)
            env.emplace_back(*entry);
    }
    env.push_back("DISPLAY=" + display);
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Result result;
    if (rc != 0)
        return result;
    // The CPU spent opening the inputs (a file's header read decodes a few
    // pictures) is taken when the wall says it plays, and counted apart.
    double openCpu = -1;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (openCpu < 0) {
            std::ifstream err(errFile);
            std::stringstream text;
            text << err.rdbuf();
            if (text.str().find("ryplay: wall of ") != std::string::npos)
                openCpu = processCpu(pid);
        }
        usleep(10000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || openCpu < 0)
        return result;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6 -
                       openCpu;
    result.openCpuPerStream = openCpu / static_cast<double>(inputs.size());
    const double streams = static_cast<double>(inputs.size());
    result.cpuPerStream = cpu / (streams * s.seconds);
    // "ryplay: wall summary: N inputs, pictures shown P, T s"
    std::ifstream in(errFile);
    for (std::string line; std::getline(in, line);) {
        unsigned long long shown = 0;
        int count = 0;
        if (std::sscanf(line.c_str(), "ryplay: wall summary: %d inputs, pictures shown %llu",
                        &count, &shown) == 2 &&
            shown > 0) {
            result.shownShare = static_cast<double>(shown) / (streams * s.seconds * kFrameRate);
            result.cpuPerShown = cpu / (static_cast<double>(shown) / kFrameRate);
        }
    }
    return result;
}

}  // namespace

// The test camera server serving `file` (Matroska) as /wall; its pid and
// port, or a port of 0 when it did not start.
struct Server {
    pid_t pid = -1;
    int port = 0;
};

Server startCameraServer(const std::string &file) {
    Server server;
    int out[2];
    if (pipe(out) != 0)
        return server;
    std::vector<std::string> argv = {"/usr/bin/python3", RTSP_SERVER_PATH, "--media",
                                     "wall=" + file};
    std::vector<char *> args;
    for (std::string &arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&server.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        server.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    ssize_t got = 0;
    while (server.pid > 0 && text.find('\n') == std::string::npos &&
           (got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    if (text.rfind("port ", 0) == 0)
        server.port = std::atoi(text.c_str() + 5);
    return server;
}

void stopCameraServer(const Server &server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
}

int main(int argc, char **argv) {
    Settings s = parse(argc, argv);
    rytest::TempDir dir;
    std::string stream = s.file;
    if (stream.empty()) {
        // Ten seconds of noisy 1080p at about 8 Mbit/s, a key frame every two seconds.
        stream = dir.file("wall.h264");
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t -frames:v 250 -pix_fmt yuv420p "
            "-c:v libx264 -preset veryfast -b:v 8M -g 50 -bf 0 -x264-params repeat-headers=1 "
            "-f h264 '" +
            stream + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "encoding failed: %s\n", cmd.c_str());
            return 1;
        }
    }
    const auto wants = [&](const char *side) {
        return std::find(s.sides.begin(), s.sides.end(), side) != s.sides.end();
    };
    // Each camera run has a server of its own, fresh.
    const std::string mkv = dir.file("wall.mkv");
    if (wants("cameras")) {
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -framerate 25 -i '" + stream +
            "' -c copy '" + mkv + "'";
        const Server probe = std::system(cmd.c_str()) == 0 ? startCameraServer(mkv) : Server{};
        stopCameraServer(probe);
        if (probe.port == 0) {
            std::fprintf(stderr, "the test camera server did not start: no cameras\n");
            s.sides.erase(std::find(s.sides.begin(), s.sides.end(), "cameras"));
        }
    }
    std::unique_ptr<rytest::XvfbServer> server;
    if (wants("window")) {
        server = std::make_unique<rytest::XvfbServer>("1920x1080x24");
        if (server->name().empty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
    }
    std::printf(
        "ryplay --wall, 1080p25 H.264 from disk (cameras: the same from the test RTSP "
        "server), %d s a run, %d runs, min/median/max\n",
        s.seconds, s.runs);
    for (int count : s.streams) {
        const std::vector<std::string> files(static_cast<size_t>(count), stream);
        // The sides take turns within each run, so that a change in the
        // machine's load falls on all of them.
        std::vector<std::vector<Result>> results(s.sides.size());
        for (int run = 0; run < s.runs; ++run) {
            for (size_t side = 0; side < s.sides.size(); ++side) {
                const std::string &name = s.sides[side];
                Server cameras;
                std::vector<std::string> inputs = files;
                if (name == "cameras") {
                    cameras = startCameraServer(mkv);
                    inputs.assign(static_cast<size_t>(count),
                                  "rtsp://127.0.0.1:" + std::to_string(cameras.port) + "/wall");
                }
                const Result r =
                    runWall(s, name, inputs, server ? server->name() : "", dir.file("err.txt"));
                stopCameraServer(cameras);
                if (r.cpuPerStream < 0)
                    std::fprintf(stderr, "%s with %d streams failed\n", name.c_str(), count);
                results[side].push_back(r);
            }
        }
        double filesMedian = 0;
        for (size_t side = 0; side < s.sides.size(); ++side) {
            const std::string &name = s.sides[side];
            std::printf("%2d streams %-8s:", count, name.c_str());
            printSpread("cpu/stream", results[side], &Result::cpuPerStream);
            printSpread("cpu/shown-s", results[side], &Result::cpuPerShown);
            printSpread("shown%", results[side], &Result::shownShare, 100);
            printSpread("open-cpu/stream", results[side], &Result::openCpuPerStream);
            std::printf("\n");
            std::vector<double> shown;
            for (const Result &r : results[side])
                shown.push_back(r.cpuPerShown);
            if (name == "headless")
                filesMedian = spread(shown).median;
            if (name == "cameras" && filesMedian > 0)
                std::printf(
                    "%2d streams: CPU per camera against the same stream from disk "
                    "(cpu/shown-s medians): %.3f\n",
                    count, spread(shown).median / filesMedian);
        }
        std::fflush(stdout);
    }
    return 0;
}
