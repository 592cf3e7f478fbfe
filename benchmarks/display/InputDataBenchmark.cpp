// The cost of one live frame through RyInputData against a direct
// RY_InputData call, both on a player that does nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "RYDisplay.h"
#include "VEDAVizozu.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatch = 1000;

double nsPerFrame(Clock::duration elapsed, benchmark::IterationCount frames) {
    return frames > 0 ? std::chrono::duration<double, std::nano>(elapsed).count() /
                            static_cast<double>(frames)
                      : 0;
}

// An open live display and a steady H.264 frame: same coder and frame rate
// as the stream, so the frame takes the common path.
struct LiveStream {
    CodecContext context{};
    std::vector<uint8_t> data = std::vector<uint8_t>(4096, 0);
    FrameHeader frame{};

    LiveStream() {
        context.objectType = RY_OBJECT_LIVE_STREAM;
        context.u.stream.videoCoder = RY_CODER_H264;
        context.u.stream.frameRate = 25;
        std::fflush(stdout);
        if (RyOpenCodecObject(&context) != 1) {
            std::fprintf(stderr, "cannot open the live display\n");
        }
        data[3] = 1;
        data[4] = 0x41;  // a slice, not a key frame
        frame.coder = RY_CODER_H264;
        frame.frameRate = 25;
        frame.data = data.data();
        frame.dataLength = static_cast<int32_t>(data.size());
    }
    ~LiveStream() { RyCloseCodecObject(&context); }

    // A delimiter and an SEI of `seiBytes` before the slice, as MPEG-TS
    // sources send frames: the key-frame test reads up to the slice.
    void delimiterAndSeiFirst(size_t seiBytes) {
        data.assign({0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x06, 0x05});
        data.insert(data.end(), seiBytes, 0x55);
        data.insert(data.end(), {0, 0, 0, 1, 0x41});
        data.resize(4096, 0);
        frame.data = data.data();
        frame.dataLength = static_cast<int32_t>(data.size());
    }
};

void BM_RyInputData(benchmark::State &state) {
    LiveStream stream;
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RyInputData(&stream.context, &stream.frame));
    }
    state.counters["ns_per_frame"] = nsPerFrame(Clock::now() - start, state.iterations());
}
BENCHMARK(BM_RyInputData);

void BM_RyInputDataSeiFirst(benchmark::State &state) {
    LiveStream stream;
    stream.delimiterAndSeiFirst(static_cast<size_t>(state.range(0)));
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RyInputData(&stream.context, &stream.frame));
    }
    state.counters["ns_per_frame"] = nsPerFrame(Clock::now() - start, state.iterations());
}
BENCHMARK(BM_RyInputDataSeiFirst)->ArgName("sei_bytes")->Arg(16)->Arg(600);

void BM_DirectInputData(benchmark::State &state) {
    LiveStream stream;
    const MediaInfo info{};
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            RY_InputData(1, stream.data.data(), stream.frame.dataLength, &info));
    }
    state.counters["ns_per_frame"] = nsPerFrame(Clock::now() - start, state.iterations());
}
BENCHMARK(BM_DirectInputData);

// Both paths in alternating batches, so that the ratio compares like with like.
void BM_LibraryAgainstDirect(benchmark::State &state) {
    LiveStream stream;
    const MediaInfo info{};
    Clock::duration library{};
    Clock::duration direct{};
    double frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(RyInputData(&stream.context, &stream.frame));
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(
                RY_InputData(1, stream.data.data(), stream.frame.dataLength, &info));
        }
        const auto t2 = Clock::now();
        library += t1 - t0;
        direct += t2 - t1;
        frames += kBatch;
    }
    const double libraryNs = std::chrono::duration<double, std::nano>(library).count() / frames;
    const double directNs = std::chrono::duration<double, std::nano>(direct).count() / frames;
    state.counters["library_ns_per_frame"] = libraryNs;
    state.counters["direct_ns_per_frame"] = directNs;
    state.counters["library_cost_ns_per_frame"] = libraryNs - directNs;
    state.counters["ratio"] = directNs > 0 ? libraryNs / directNs : 0;
}
BENCHMARK(BM_LibraryAgainstDirect);

// The budget for what the library adds to a frame: one uncontended lock and
// unlock of a mutex, as a lock-based guard of the stored handle would cost.
void BM_UncontendedLockUnlock(benchmark::State &state) {
    std::mutex mutex;
    const auto start = Clock::now();
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
    state.counters["ns_per_pair"] = nsPerFrame(Clock::now() - start, state.iterations());
}
BENCHMARK(BM_UncontendedLockUnlock);

}  // namespace

BENCHMARK_MAIN();
