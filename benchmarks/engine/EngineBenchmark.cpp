// 1080p H.264 and H.265 frames through the exports to our engine, headless:
// pictures per second against libavcodec decoding the same frames directly
// with the same threads (the decode callback hands out the decoder's own
// planes, so neither side copies pictures), and, in the lowest-latency mode, the time from RyInputData of a frame to its
// position callback.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "RYDisplay.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 250;

// Both main and the benchmarks get their spec here, so the streams encoded up front are the ones
// asked for later.
rytest::MediaSpec hdStream(int coder) {
    rytest::MediaSpec spec;
    spec.coder = coder;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = kFrames;
    // With 250 frames this gives five groups of pictures.
    spec.gop = 50;
    return spec;
}

// The engine's decoder threads in play mode 0: slice threads, at most four
// of the cores the process may run on.
int lowLatencyThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0
                          ? CPU_COUNT(&set)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 4);
}

// The CPU seconds of the whole process so far, all its threads.
double processCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts position callbacks and stamps when each timestamp arrived, and the
// process's CPU time as two chosen ones arrived.
class Arrivals {
public:
    void reset(size_t frames, size_t cpuFirst = SIZE_MAX, size_t cpuLast = SIZE_MAX) {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = 0;
        at_.assign(frames, Clock::time_point{});
        cpuIndex_[0] = cpuFirst;
        cpuIndex_[1] = cpuLast;
        cpuAt_[0] = cpuAt_[1] = 0;
    }
    static void onPosition(const void *frame, intptr_t user) {
        const Clock::time_point now = Clock::now();
        auto *self = reinterpret_cast<Arrivals *>(user);
        PositionFrame copy;
        std::memcpy(&copy, frame, sizeof copy);
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (copy.position < self->at_.size())
            self->at_[copy.position] = now;
        for (int i = 0; i < 2; ++i) {
            if (copy.position == self->cpuIndex_[i])
                self->cpuAt_[i] = processCpu();
        }
        ++self->count_;
        self->changed_.notify_all();
    }
    bool waitCount(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
    }
    Clock::time_point at(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return at_[index];
    }
    // CPU seconds from the first chosen arrival to the second.
    double cpuBetween() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cpuAt_[1] - cpuAt_[0];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0;
    std::vector<Clock::time_point> at_;
    size_t cpuIndex_[2] = {SIZE_MAX, SIZE_MAX};
    double cpuAt_[2] = {};
};

struct OpenStream {
    explicit OpenStream(const rytest::MediaSpec &spec, Arrivals &arrivals,
                        int mode = RY_PLAY_LOW_LATENCY)
        : context(rytest::liveStreamContext(spec)) {
        ok = RyOpenCodecObject(&context) == 1 &&
             RySetPlayerPositionCallback(&context, &Arrivals::onPosition,
                                         reinterpret_cast<intptr_t>(&arrivals)) == 0 &&
             RySetDisplayMode(&context, mode) == 0;
        PlayRecord record{};
        ok = ok && RyStartPlay(&context, &record) == RY_OK;
    }
    ~OpenStream() { RyCloseCodecObject(&context); }
    int32_t feed(const rytest::MediaFrame &frame, const rytest::MediaSpec &spec,
                 uint32_t round = 0) {
        // wordA carries the frame's index, so arrivals map back to frames.
        const FrameHeader header =
            rytest::frameHeader(frame, spec, static_cast<uint32_t>(frame.index) + round * kFrames);
        // A full queue: the same frame again a little later, as the header
        // asks. A host that spins on it takes a core from the decoder's
        // threads where the cores are few.
        int32_t status;
        while ((status = RyInputData(&context, &header)) == RY_E_BUSY)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return status;
    }
    CodecContext context;
    bool ok = false;
};

// libavcodec on its own with the engine's low-latency thread settings.
double decodeDirectly(const std::vector<rytest::MediaFrame> &frames, int coder, size_t &pictures) {
    const AVCodec *codec =
        avcodec_find_decoder(coder == RY_CODER_H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = lowLatencyThreads();
    // Frame threads would hold back pictures while they decode several frames at once; slice
    // threads split up one picture and add no such delay. Thread settings must be in place before
    // avcodec_open2.
    context->thread_type = FF_THREAD_SLICE;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    pictures = 0;
    // The clock starts after the decoder is open, just as the engine's clock starts after its
    // stream is open.
    const Clock::time_point start = Clock::now();
    // One packet may yield no picture or several, so this reads until the decoder has nothing more
    // to give.
    auto drain = [&] {
        while (avcodec_receive_frame(context, picture) >= 0) {
            ++pictures;
            av_frame_unref(picture);
        }
    };
    for (const rytest::MediaFrame &frame : frames) {
        // The engine copies each frame from the host's buffer; so does this.
        av_new_packet(packet, static_cast<int>(frame.data.size()));
        std::memcpy(packet->data, frame.data.data(), frame.data.size());
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet puts the decoder into draining, and the next drain collects the pictures it
    // still held.
    avcodec_send_packet(context, nullptr);
    drain();
    // Taken before the cleanup, so that freeing the decoder is not counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return seconds;
}

void BM_Throughput(benchmark::State &state) {
    const rytest::MediaSpec spec = hdStream(static_cast<int>(state.range(0)));
    const auto &frames = rytest::testStream(spec);
    // Declared outside the loop, so it outlives the stream that reports to it in each round.
    Arrivals arrivals;
    double engineSeconds = 0, directSeconds = 0;
    size_t enginePictures = 0, directPictures = 0;
    std::vector<double> roundRatios;  // per round: robust against a burst of load elsewhere
    for (auto _ : state) {
        arrivals.reset(frames.size());
        OpenStream stream(spec, arrivals);
        if (!stream.ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        const Clock::time_point start = Clock::now();
        for (const auto &frame : frames) {
            if (stream.feed(frame, spec) != RY_OK) {
                state.SkipWithError("a frame was refused");
                return;
            }
        }
        // Feeding ends before decoding does; the time is complete only when the last picture has
        // been reported.
        if (!arrivals.waitCount(frames.size())) {
            state.SkipWithError("pictures missing");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The benchmark is registered with UseManualTime, so the iteration time comes from here
        // and leaves out the direct decoding below.
        state.SetIterationTime(seconds);
        engineSeconds += seconds;
        enginePictures += frames.size();

        size_t pictures = 0;
        const double direct = decodeDirectly(frames, spec.coder, pictures);
        directSeconds += direct;
        directPictures += pictures;
        // Both rates come from the same round. 250 pictures in 0.5 s against 250 in 0.4 s is 500 /
        // 625 = 0.8.
        roundRatios.push_back((static_cast<double>(frames.size()) / seconds) /
                              (static_cast<double>(pictures) / direct));
    }
    // Totals over all rounds, so a slow round weighs more here than in the median below.
    const double engineRate = static_cast<double>(enginePictures) / engineSeconds;
    const double directRate = static_cast<double>(directPictures) / directSeconds;
    state.counters["engine_pps"] = engineRate;
    state.counters["direct_pps"] = directRate;
    state.counters["ratio"] = engineRate / directRate;
    std::sort(roundRatios.begin(), roundRatios.end());
    // With the six registered iterations this is the fourth smallest ratio, the upper of the two
    // middle ones.
    state.counters["ratio_median"] = roundRatios[roundRatios.size() / 2];
    state.counters["threads"] = lowLatencyThreads();
}

// The throughput mode: play mode 2 (frame threads up to the core count)
// against libavcodec with its automatic thread count, on four rounds of the
// stream fed as fast as the engine takes them, stamped 1 ms apart: a backlog
// the port catches up. Pictures are counted from the 100th to the last but
// 24, so the end of the backlog counts (past RY_BUFFERED_BACKLOG frames the
// port presents without pacing until it caught up), not the pictures only
// the pause after the feed drains out of the frame threads.
constexpr uint32_t kRounds = 4;
constexpr size_t kFirstCounted = 100;
constexpr size_t kLastCounted = kRounds * kFrames - 24;

// Pictures per second, and CPU seconds per picture, between the counted ones.
struct Throughput {
    double rate = 0;
    double cpuPerPicture = 0;
};

Throughput decodeAutoThreads(const std::vector<rytest::MediaFrame> &frames, int coder) {
    const AVCodec *codec =
        avcodec_find_decoder(coder == RY_CODER_H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = 0;  // as many as libavcodec picks for the machine
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    size_t pictures = 0;
    Clock::time_point first{}, last{};
    double firstCpu = 0, lastCpu = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(context, picture) >= 0) {
            ++pictures;
            if (pictures == kFirstCounted) {
                first = Clock::now();
                firstCpu = processCpu();
            }
            if (pictures == kLastCounted) {
                last = Clock::now();
                lastCpu = processCpu();
            }
            av_frame_unref(picture);
        }
    };
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (const rytest::MediaFrame &frame : frames) {
            av_new_packet(packet, static_cast<int>(frame.data.size()));
            std::memcpy(packet->data, frame.data.data(), frame.data.size());
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            drain();
        }
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    const double counted = static_cast<double>(kLastCounted - kFirstCounted);
    return {counted / std::chrono::duration<double>(last - first).count(),
            (lastCpu - firstCpu) / counted};
}

// The stream of BM_BufferedThroughput: the benchmark's own, or a 1080p25
// Annex B file of at least 250 frames named by RY_BENCH_H264 / RY_BENCH_H265
// (noisy streams show losses the clean ones hide).
std::vector<rytest::MediaFrame> bufferedStream(const rytest::MediaSpec &spec) {
    const char *path = std::getenv(spec.coder == RY_CODER_H265 ? "RY_BENCH_H265" : "RY_BENCH_H264");
    if (path == nullptr || *path == '\0')
        return rytest::testStream(spec);
    auto frames = rytest::splitAccessUnits(rytest::readFile(path), spec.coder);
    frames.resize(std::min<size_t>(frames.size(), kFrames));
    return frames;
}

void BM_BufferedThroughput(benchmark::State &state) {
    const rytest::MediaSpec spec = hdStream(static_cast<int>(state.range(0)));
    const auto frames = bufferedStream(spec);
    if (frames.size() < static_cast<size_t>(kFrames)) {
        state.SkipWithError("the stream has too few frames");
        return;
    }
    Arrivals arrivals;
    std::vector<double> engineRates, directRates, ratios, cpuRatios;
    for (auto _ : state) {
        arrivals.reset(frames.size() * kRounds, kFirstCounted, kLastCounted);
        OpenStream stream(spec, arrivals, RY_PLAY_BUFFERED);
        if (!stream.ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        for (uint32_t round = 0; round < kRounds; ++round) {
            for (const auto &frame : frames) {
                if (stream.feed(frame, spec, round) != RY_OK) {
                    state.SkipWithError("a frame was refused");
                    return;
                }
            }
        }
        if (!arrivals.waitCount(frames.size() * kRounds)) {
            state.SkipWithError("pictures missing");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(arrivals.at(kLastCounted) - arrivals.at(kFirstCounted))
                .count();
        state.SetIterationTime(seconds);
        const double counted = static_cast<double>(kLastCounted - kFirstCounted);
        engineRates.push_back(counted / seconds);
        const double engineCpu = arrivals.cpuBetween() / counted;
        const Throughput direct = decodeAutoThreads(frames, spec.coder);
        directRates.push_back(direct.rate);
        ratios.push_back(engineRates.back() / directRates.back());
        cpuRatios.push_back(engineCpu / direct.cpuPerPicture);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["engine_pps"] = median(engineRates);
    state.counters["direct_pps"] = median(directRates);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    // CPU per picture against libavcodec's: where the rate is lost with as
    // much CPU, the cores idled; with more, the engine spent it.
    state.counters["cpu_ratio_min"] = *std::min_element(cpuRatios.begin(), cpuRatios.end());
    state.counters["cpu_ratio_median"] = median(cpuRatios);
    state.counters["cpu_ratio_max"] = *std::max_element(cpuRatios.begin(), cpuRatios.end());
}

// Sixteen ports fed at once, one host thread each, against sixteen threads
// decoding directly: the engine shares nothing between ports on the frame path.
void BM_SixteenPorts(benchmark::State &state) {
    constexpr int kPorts = 16;
    const rytest::MediaSpec spec = hdStream(static_cast<int>(state.range(0)));
    const auto &frames = rytest::testStream(spec);
    // Arrivals holds a mutex and cannot be moved. The vector gets its full size at once and never
    // grows, so the pointers given to the callbacks stay valid.
    std::vector<Arrivals> arrivals(kPorts);
    double engineSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        // Raised from the host and decoder threads, hence atomic.
        std::atomic<int> failures{0};
        {
            // This scope closes all the ports before the direct decoding starts, so that the two
            // sides do not compete for the cores.
            std::vector<std::unique_ptr<OpenStream>> streams;
            for (Arrivals &a : arrivals) {
                a.reset(frames.size());
                streams.push_back(std::make_unique<OpenStream>(spec, a));
                if (!streams.back()->ok)
                    ++failures;
            }
            // All ports are open by now; the time covers starting the host threads, feeding and
            // waiting for the last picture of the slowest port.
            const Clock::time_point start = Clock::now();
            std::vector<std::thread> hosts;
            for (int p = 0; p < kPorts; ++p)
                hosts.emplace_back([&, p] {
                    // A refused frame is counted and the thread goes on, because SkipWithError is
                    // left to the benchmark thread after the joins.
                    for (const auto &frame : frames)
                        if (streams[p]->feed(frame, spec) != RY_OK)
                            ++failures;
                    if (!arrivals[p].waitCount(frames.size()))
                        ++failures;
                });
            for (auto &t : hosts)
                t.join();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(seconds);
            engineSeconds += seconds;
        }
        // Wall time around all the decoder threads; the seconds decodeDirectly returns for each
        // one are not used.
        auto decodeAll = [&] {
            const Clock::time_point start = Clock::now();
            std::vector<std::thread> decoders;
            for (int p = 0; p < kPorts; ++p)
                decoders.emplace_back([&] {
                    size_t pictures = 0;
                    decodeDirectly(frames, spec.coder, pictures);
                    if (pictures != frames.size())
                        ++failures;
                });
            for (auto &t : decoders)
                t.join();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        directSeconds += decodeAll();
        if (failures.load() != 0) {
            state.SkipWithError("frames refused or pictures missing");
            return;
        }
    }
    // Both sides handle the same number of pictures, 16 * 250 = 4000 per iteration, so the ratio
    // of the rates comes down to direct time over engine time.
    const double pictures =
        static_cast<double>(frames.size()) * kPorts * static_cast<double>(state.iterations());
    state.counters["engine_pps"] = pictures / engineSeconds;
    state.counters["direct_pps"] = pictures / directSeconds;
    state.counters["ratio"] = directSeconds / engineSeconds;
}

// One frame at a time, the next once the previous picture arrived, as a
// camera's frames come apart in time: the pipeline's own delay.
void BM_LowLatency(benchmark::State &state) {
    const rytest::MediaSpec spec = hdStream(static_cast<int>(state.range(0)));
    const auto &frames = rytest::testStream(spec);
    Arrivals arrivals;
    std::vector<double> latencies;
    for (auto _ : state) {
        arrivals.reset(frames.size());
        OpenStream stream(spec, arrivals);
        if (!stream.ok) {
            state.SkipWithError("the stream did not open");
            return;
        }
        double total = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            // Taken before the feed, so any busy retries inside it are part of the latency.
            const Clock::time_point fed = Clock::now();
            // waitCount looks at the total since reset, so frame i needs i + 1 pictures. Each
            // picture has to come out without a further frame being fed; a decoder that held one
            // back would run into the timeout.
            if (stream.feed(frames[i], spec) != RY_OK || !arrivals.waitCount(i + 1)) {
                state.SkipWithError("a picture did not arrive");
                return;
            }
            const double seconds = std::chrono::duration<double>(arrivals.at(i) - fed).count();
            latencies.push_back(seconds * 1e3);
            total += seconds;
        }
        // The reported iteration time is the mean latency of one frame, not the length of the
        // round.
        state.SetIterationTime(total / static_cast<double>(frames.size()));
    }
    std::sort(latencies.begin(), latencies.end());
    // Expects the sorted list and rounds the index down. For the 500 samples of two iterations,
    // 0.5 gives index 249 and 0.99 gives index 494.
    auto percentile = [&](double p) {
        const size_t index = static_cast<size_t>(p * static_cast<double>(latencies.size() - 1));
        return latencies[index];
    };
    state.counters["median_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latencies.back();
    state.counters["samples"] = static_cast<double>(latencies.size());
}

BENCHMARK(BM_Throughput)
    ->ArgName("coder")
    ->Arg(RY_CODER_H264)
    ->Arg(RY_CODER_H265)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_BufferedThroughput)
    ->ArgName("coder")
    ->Arg(RY_CODER_H264)
    ->Arg(RY_CODER_H265)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// H.264 only, with each iteration decoding the stream sixteen times on both sides.
BENCHMARK(BM_SixteenPorts)
    ->ArgName("coder")
    ->Arg(RY_CODER_H264)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_LowLatency)
    ->ArgName("coder")
    ->Arg(RY_CODER_H264)
    ->Arg(RY_CODER_H265)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    // Initialize takes the library's own flags out of argv, so whatever is left is unknown and
    // ends the program before the long encoding.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The streams are made before any figure is taken.
    std::fprintf(stderr, "encoding %d 1080p frames of H.264 and of H.265...\n", kFrames);
    // The same specs are used by the benchmarks, so encoding does not fall into the first timed
    // run.
    rytest::testStream(hdStream(RY_CODER_H264));
    rytest::testStream(hdStream(RY_CODER_H265));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
