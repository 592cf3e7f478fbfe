// Recording through the engine's exports, on a 1080p H.264 stream at
// 8 Mbit/s (GOP of 50):
// - the cost of a record on the port's frame path: RY_InputData on a port
//   that records against the same port without a record (the difference is
//   what recording adds; the input's own copy is in both);
// - 16 ports recording at once, fed as fast as they take frames, until every
//   RY_StopRecord has returned with its file complete: how much faster than
//   real time, per container.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "RYDisplay.h"
#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 250;  // 10 s at 25 fps

struct Stream {
    std::vector<rytest::MediaFrame> frames;
    double megabitsPerSecond = 0;
};

const Stream &hdStream() {
    static const Stream stream = [] {
        Stream made;
        rytest::TempDir dir;
        const std::string path = dir.file("hd.h264");
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
            "-frames:v " +
            std::to_string(kFrames) +
            " -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 8M -minrate 8M -maxrate 8M "
            "-bufsize 4M "
            "-x264-params nal-hrd=cbr:repeat-headers=1:keyint=50:min-keyint=50:scenecut=0 " +
            path;
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            std::exit(1);
        }
        const auto bytes = rytest::readFile(path);
        made.frames = rytest::splitAccessUnits(bytes, RY_CODER_H264);
        made.megabitsPerSecond = double(bytes.size()) * 8 / 1e6 / (double(kFrames) / 25.0);
        return made;
    }();
    return stream;
}

// Page faults of the process: a frame buffer on fresh memory costs one per page.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

MediaInfo frameInfo(const rytest::MediaFrame &frame, uint32_t timestamp) {
    MediaInfo info{};
    info.videoCoder = RY_CODER_H264;
    info.keyFrame = frame.keyFrame ? 1 : 0;
    info.wordA = timestamp;
    return info;
}

RecordParams recordParams(const std::string &path, uint32_t bufferKb) {
    RecordParams params{};
    std::memcpy(params.words, path.c_str(), std::min<size_t>(path.size() + 1, 1024));
    params.words[RY_RECORD_WORD_BUFFER_KB] = bufferKb;
    return params;
}

// RY_InputData per frame on a port that does not play (so that no decoder
// competes for the cores), with or without a record into an MPEG-TS file.
// The input copies each frame in both; the record shares that copy.
void BM_FramePath(benchmark::State &state) {
    const bool recording = state.range(0) == 1;
    const bool paced = state.range(1) == 1;
    const Stream &stream = hdStream();
    MediaInfo open{};
    open.videoCoder = RY_CODER_H264;
    open.frameRate = 25;
    uint32_t port = 0;
    if (RY_OpenStream(&open, &port) != RY_OK) {
        state.SkipWithError("open failed");
        return;
    }
    rytest::TempDir dir;
    const std::string path = dir.file("frame-path.ts");
    // Prime the port with a key frame so that it takes every frame.
    const MediaInfo first = frameInfo(stream.frames[0], 0);
    (void)RY_InputData(port, stream.frames[0].data.data(), int32_t(stream.frames[0].data.size()),
                       &first);
    if (recording) {
        const RecordParams params = recordParams(path, 262144);
        if (RY_StartRecord(port, &params, 0) != RY_OK) {
            state.SkipWithError("start record failed");
            RY_CloseStream(port);
            return;
        }
    }
    size_t i = 1;
    uint32_t timestamp = 40;
    const long faultsBefore = minorFaults();
    auto next = Clock::now();
    for (auto _ : state) {
        // Paced, frames come 80 times faster than real time, a pace the
        // writer keeps up with, as it must for a live stream. Only the call
        // is timed.
        if (paced) {
            std::this_thread::sleep_until(next);
            next += std::chrono::microseconds(500);
        }
        const rytest::MediaFrame &frame = stream.frames[i];
        const MediaInfo info = frameInfo(frame, timestamp);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            RY_InputData(port, frame.data.data(), int32_t(frame.data.size()), &info));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        i = i + 1 < stream.frames.size() ? i + 1 : 0;
        timestamp += 40;
    }
    if (recording) {
        const int32_t stopped = RY_StopRecord(port);
        if (stopped != RY_OK) {
            state.SkipWithError(("the record ended with " + std::to_string(stopped)).c_str());
        }
    }
    state.counters["faults_per_frame"] =
        double(minorFaults() - faultsBefore) / double(state.iterations());
    RY_CloseStream(port);
    state.counters["frame_kb"] = double(stream.frames[1].data.size()) / 1024;
}
// Unpaced, frames come as fast as the calls return: the record's buffer
// grows during the run (2000 frames fit in it).
BENCHMARK(BM_FramePath)
    ->ArgNames({"recording", "paced"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(2000)
    ->Repetitions(5)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// 16 ports, each fed the whole 10 s stream from a thread of its own as fast
// as it takes frames, each recording into a file of the container.
void BM_SixteenPorts(benchmark::State &state) {
    static const char *const kExtensions[] = {".ts", ".mkv", ".mp4"};
    const std::string extension = kExtensions[state.range(0)];
    constexpr int kPorts = 16;
    const Stream &stream = hdStream();
    double seconds = 0;
    std::atomic<int> failures{0};
    for (auto _ : state) {
        rytest::TempDir dir;
        const auto start = Clock::now();
        std::vector<std::thread> feeders;
        for (int p = 0; p < kPorts; ++p) {
            feeders.emplace_back([&, p] {
                MediaInfo open{};
                open.videoCoder = RY_CODER_H264;
                open.frameRate = 25;
                uint32_t port = 0;
                if (RY_OpenStream(&open, &port) != RY_OK) {
                    ++failures;
                    return;
                }
                const RecordParams params =
                    recordParams(dir.file("port" + std::to_string(p) + extension), 65536);
                if (RY_StartRecord(port, &params, 0) != RY_OK) {
                    ++failures;
                }
                for (size_t i = 0; i < stream.frames.size(); ++i) {
                    const MediaInfo info = frameInfo(stream.frames[i], uint32_t(i) * 40u);
                    if (RY_InputData(port, stream.frames[i].data.data(),
                                     int32_t(stream.frames[i].data.size()), &info) != RY_OK) {
                        ++failures;
                    }
                }
                if (RY_StopRecord(port) != RY_OK) {
                    ++failures;
                }
                RY_CloseStream(port);
            });
        }
        for (std::thread &feeder : feeders) {
            feeder.join();
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (failures != 0) {
        state.SkipWithError("a port refused a frame or its record failed");
        return;
    }
    const double realTime = double(stream.frames.size()) / 25.0;
    state.counters["x_real_time"] = realTime / (seconds / double(state.iterations()));
    state.counters["mbit_per_port"] = stream.megabitsPerSecond;
}
BENCHMARK(BM_SixteenPorts)
    ->ArgName("container")
    ->DenseRange(0, 2)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
