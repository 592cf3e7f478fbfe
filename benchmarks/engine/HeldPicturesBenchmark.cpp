// What pictures held in the decoder cost, through the exports, headless:
// the drain delay (from the last frame fed before a pause to the last of its
// pictures shown) by coder, B-frames, play mode and declared frame rate; and
// in the lowest-latency mode the time from RyInputData of a frame to its
// picture on a stream fed at 25 fps, with and without B-frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "RYDisplay.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace {

using Clock = std::chrono::steady_clock;

// Arrival time of each picture by the frame index its wordA carries.
class Arrivals {
public:
    explicit Arrivals(size_t frames) : at_(frames) {}
    static void onPosition(const void *frame, intptr_t user) {
        const Clock::time_point now = Clock::now();
        auto *self = reinterpret_cast<Arrivals *>(user);
        PositionFrame copy;
        std::memcpy(&copy, frame, sizeof copy);
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (copy.position < self->at_.size())
            self->at_[copy.position] = now;
        ++self->count_;
        self->changed_.notify_all();
    }
    bool waitCount(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= count; });
    }
    Clock::time_point at(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return at_[index];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0;
    std::vector<Clock::time_point> at_;
};

struct Stream {
    Stream(int coder, int frameRate, int32_t mode, Arrivals &arrivals) {
        rytest::MediaSpec spec;
        spec.coder = coder;
        spec.frameRate = frameRate;
        header_ = spec;
        context = rytest::liveStreamContext(spec);
        ok = RyOpenCodecObject(&context) == 1 &&
             RySetPlayerPositionCallback(&context, &Arrivals::onPosition,
                                         reinterpret_cast<intptr_t>(&arrivals)) == 0 &&
             RySetDisplayMode(&context, mode) == 0;
        PlayRecord record{};
        ok = ok && RyStartPlay(&context, &record) == RY_OK;
    }
    ~Stream() { RyCloseCodecObject(&context); }
    bool feed(const rytest::MediaFrame &frame) {
        const FrameHeader header =
            rytest::frameHeader(frame, header_, static_cast<uint32_t>(frame.index));
        return RyInputData(&context, &header) == RY_OK;
    }
    CodecContext context;
    rytest::MediaSpec header_;
    bool ok = false;
};

rytest::MediaSpec cameraSpec(int coder, int bframes) {
    rytest::MediaSpec spec;
    spec.coder = coder;
    spec.bframes = bframes;
    spec.frames = 30;
    spec.gop = 30;
    return spec;
}

void report(benchmark::State &state, std::vector<double> &ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["samples"] = static_cast<double>(ms.size());
}

// Frames fed at the declared rate up to a pause after frame 7, in the middle
// of a group of pictures (at 1 fps: the key frame alone); the delay is that
// of the last picture, which a decoder without the drain would hold until
// frames came again. Modes 1 and 2 pace the drained pictures out at the
// frame rate, which adds their intervals.
void BM_DrainDelay(benchmark::State &state) {
    const int coder = static_cast<int>(state.range(0));
    const int bframes = static_cast<int>(state.range(1));
    const auto mode = static_cast<int32_t>(state.range(2));
    const int frameRate = static_cast<int>(state.range(3));
    const auto &frames = rytest::testStream(cameraSpec(coder, bframes));
    const size_t kFed = frameRate == 1 ? 1 : 8;
    const size_t pictures = rytest::directOrder(frames, coder, kFed).size();
    std::vector<double> delays;
    for (auto _ : state) {
        Arrivals arrivals(frames.size());
        Stream stream(coder, frameRate, mode, arrivals);
        if (!stream.ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        auto due = Clock::now();
        for (size_t i = 0; i < kFed; ++i) {
            std::this_thread::sleep_until(due);
            due += std::chrono::milliseconds(1000 / frameRate);
            if (!stream.feed(frames[i])) {
                state.SkipWithError("a frame was refused");
                return;
            }
        }
        const Clock::time_point last = Clock::now();
        if (!arrivals.waitCount(pictures)) {
            state.SkipWithError("pictures missing");
            return;
        }
        Clock::time_point latest = last;
        for (size_t i = 0; i < kFed; ++i)
            latest = std::max(latest, arrivals.at(i));
        const double seconds = std::chrono::duration<double>(latest - last).count();
        delays.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
    }
    report(state, delays);
}

// Lowest latency, frames fed at 25 fps: how long each picture takes from
// its frame's RyInputData. Without B-frames no picture waits for a later
// frame; with them each waits for the frames it is reordered behind.
void BM_LowLatencyByReordering(benchmark::State &state) {
    const int coder = static_cast<int>(state.range(0));
    const int bframes = static_cast<int>(state.range(1));
    const auto &frames = rytest::testStream(cameraSpec(coder, bframes));
    std::vector<double> latencies;
    for (auto _ : state) {
        Arrivals arrivals(frames.size());
        Stream stream(coder, 25, RY_PLAY_LOW_LATENCY, arrivals);
        if (!stream.ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        std::vector<Clock::time_point> fed(frames.size());
        auto due = Clock::now();
        for (size_t i = 0; i < frames.size(); ++i) {
            std::this_thread::sleep_until(due);
            due += std::chrono::milliseconds(40);
            fed[i] = Clock::now();
            if (!stream.feed(frames[i])) {
                state.SkipWithError("a frame was refused");
                return;
            }
        }
        if (!arrivals.waitCount(frames.size())) {
            state.SkipWithError("pictures missing");
            return;
        }
        double total = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const double seconds = std::chrono::duration<double>(arrivals.at(i) - fed[i]).count();
            latencies.push_back(seconds * 1e3);
            total += seconds;
        }
        state.SetIterationTime(total / static_cast<double>(frames.size()));
    }
    report(state, latencies);
}

void drainArgs(benchmark::internal::Benchmark *b) {
    b->ArgNames({"coder", "bframes", "mode", "fps"});
    for (int coder : {RY_CODER_H264, RY_CODER_H265})
        for (int bframes : {0, 2})
            for (int mode : {RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH, RY_PLAY_BUFFERED})
                b->Args({coder, bframes, mode, 25});
    for (int mode : {RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH, RY_PLAY_BUFFERED})
        b->Args({RY_CODER_H264, 0, mode, 1});
}

BENCHMARK(BM_DrainDelay)
    ->Apply(drainArgs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_LowLatencyByReordering)
    ->ArgNames({"coder", "bframes"})
    ->Args({RY_CODER_H264, 0})
    ->Args({RY_CODER_H264, 2})
    ->Args({RY_CODER_H265, 0})
    ->Args({RY_CODER_H265, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
