// ryplay --wall as a host runs it: N 1080p25 H.264 streams read from disk,
// each on a port of its own, headless and in tiles of one window on a private
// Xvfb. Each measurement is one ryplay process of its own, playing --seconds
// of looping video; its CPU (user and system, from wait4) is divided by the
// streams and the seconds. Prints, per stream count and side, min/median/max
// over the runs of: CPU seconds per stream per second of video, and the share
// of the pictures due that were shown. The X server's CPU is counted for no
// side.
//
//     ryplay_wall_benchmark [--streams 16,40] [--seconds 10] [--runs 3]
//                           [--sides headless,window] [--file STREAM]
//
// --file plays a stream of one's own (Annex B H.264, 25 fps) instead of the
// benchmark's ten seconds of noisy 1080p at about 8 Mbit/s.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestMedia.h"
#include "XvfbServer.h"

extern char **environ;

namespace {

constexpr int kFrameRate = 25;

struct Settings {
    std::vector<int> streams{16, 40};
    int seconds = 10;
    int runs = 3;
    std::vector<std::string> sides{"headless", "window"};
    std::string file;
};

struct Result {
    double cpuPerStream = -1;  // CPU seconds per stream per second of video
    double shownShare = 0;     // pictures shown of those due
};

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
    if (side == "headless")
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
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double streams = static_cast<double>(inputs.size());
    result.cpuPerStream = cpu / (streams * s.seconds);
    // "ryplay: wall summary: N inputs, pictures shown P, T s"
    std::ifstream in(errFile);
    for (std::string line; std::getline(in, line);) {
        unsigned long long shown = 0;
        int count = 0;
        if (std::sscanf(line.c_str(), "ryplay: wall summary: %d inputs, pictures shown %llu",
                        &count, &shown) == 2)
            result.shownShare =
                static_cast<double>(shown) / (streams * s.seconds * kFrameRate);
    }
    return result;
}

struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void printSpread(const char *name, const std::vector<Result> &results, double Result::*field,
                 double scale = 1) {
    std::vector<double> values;
    for (const Result &r : results)
        values.push_back(r.*field * scale);
    const Spread s = spread(values);
    std::printf(" %s %.3f/%.3f/%.3f", name, s.min, s.median, s.max);
}

}  // namespace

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
    std::unique_ptr<rytest::XvfbServer> server;
    if (std::find(s.sides.begin(), s.sides.end(), "window") != s.sides.end()) {
        server = std::make_unique<rytest::XvfbServer>("1920x1080x24");
        if (server->name().empty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
    }
    std::printf("ryplay --wall, 1080p25 H.264 from disk, %d s a run, %d runs, min/median/max\n",
                s.seconds, s.runs);
    for (int count : s.streams) {
        const std::vector<std::string> inputs(static_cast<size_t>(count), stream);
        for (const std::string &side : s.sides) {
            std::vector<Result> results;
            for (int run = 0; run < s.runs; ++run) {
                const Result r = runWall(s, side, inputs, server ? server->name() : "",
                                         dir.file("err.txt"));
                if (r.cpuPerStream < 0)
                    std::fprintf(stderr, "%s with %d streams failed\n", side.c_str(), count);
                results.push_back(r);
            }
            std::printf("%2d streams %-8s:", count, side.c_str());
            printSpread("cpu/stream", results, &Result::cpuPerStream);
            printSpread("shown%", results, &Result::shownShare, 100);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
