// Sound figures on SDL's disk driver (real-time pacing, no sound card):
// - OutputDelay: RY_InputData of a frame to its first sample in the device
//   stream, from where the frame's burst lands in the disk file and the
//   device's measured rate;
// - CaptureDelay: the capture bridge's call against the time of the block's
//   first sample (the block's own timestamp);
// - CpuPerStream: process CPU time per second of sound and per stream, with
//   sound open against the same feed with sound closed;
// - DecodeFrame: the cost of one audio frame in RY_InputData.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "AudioMedia.h"
#include "SoundHost.h"
#include "VEDAVizozu.h"

namespace {

using Clock = std::chrono::steady_clock;
using rytest::AudioClip;
using rytest::DiskAudio;
using rytest::SoundStream;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// This clock adds up the CPU time of all threads in the process, so work done off the calling
// thread counts as well.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 40 ms PCM frames: silence, with a 440 Hz burst in every 13th frame.
AudioClip bursts(size_t frames) {
    // A frame holds 320 samples, which at 8000 Hz is 40 ms. Bursts fall in frames 6, 19, 32 and so
    // on, 520 ms apart with 480 ms of silence between them; 150 frames give 12 bursts, the last
    // one in frame 149.
    AudioClip clip;
    clip.coder = RY_AUDIO_CODER_PCM;
    for (size_t i = 0; i < frames; ++i) {
        std::vector<int16_t> samples(320, 0);
        if (i % 13 == 6) {
            // The phase offset of 1.0 makes the very first sample about 13460 instead of 0, so
            // OutputDelay's threshold of 1000 finds the burst at its true start.
            for (size_t s = 0; s < samples.size(); ++s)
                samples[s] = static_cast<int16_t>(std::lround(
                    16000 * std::sin(2 * M_PI * 440 * static_cast<double>(s) / 8000 + 1.0)));
        }
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        clip.frames.push_back(bytes);
        clip.frameMs.push_back(static_cast<uint32_t>(i * 40));
    }
    return clip;
}

void OutputDelay(benchmark::State &state) {
    std::vector<double> delays;
    for (auto _ : state) {
        DiskAudio disk;
        const AudioClip clip = bursts(150);  // 6 s
        SoundStream stream(RY_AUDIO_CODER_PCM);
        stream.open();
        stream.openSound();
        // Taken as time zero of the disk file: sample frame n is placed at opened + n / rate.
        const auto opened = Clock::now();
        std::vector<Clock::time_point> fed;
        const auto start = Clock::now();
        for (size_t i = 0; i < clip.frames.size(); ++i) {
            // Waiting for an absolute time keeps a late frame from pushing back the ones after it.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(clip.frameMs[i]));
            if (i % 13 == 6)
                fed.push_back(Clock::now());
            // The feed time was noted just before this call, so the cost of the call is part of
            // the delay.
            stream.feed(clip.frames[i], clip.frameMs[i]);
        }
        // The last frame is itself a burst and needs time to reach the file before the sound
        // closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Read before closeSound, so that the time closing takes does not lower the measured rate.
        const auto closing = Clock::now();
        stream.closeSound();
        const std::vector<int16_t> sound = rytest::readSamples(disk.output());
        const double frames = static_cast<double>(sound.size() / RY_SOUND_CHANNELS);
        const double rate = frames / seconds(closing - opened);  // the device's own pace
        // A burst starts where sound follows at least 100 ms of silence.
        size_t burst = 0, quietRun = 0;
        // Bursts pair with feed times by order: the first burst found belongs to fed[0]. The scan
        // ends when each feed time has its burst.
        for (size_t n = 0; n < sound.size() / RY_SOUND_CHANNELS && burst < fed.size(); ++n) {
            // The first channel alone decides whether a sample frame is quiet.
            if (std::abs(sound[n * RY_SOUND_CHANNELS]) <= 1000) {
                ++quietRun;
                continue;
            }
            // The sine also dips under the threshold inside a burst, but for far less than 100 ms,
            // so those dips start no new burst.
            if (quietRun >= 100 * RY_SOUND_RATE / 1000) {
                // For example, n = 12000 at a rate of 48000 lies 250 ms into the file; a frame fed
                // 240 ms after opening then has a delay of 10 ms.
                delays.push_back(1000 *
                                 (static_cast<double>(n) / rate - seconds(fed[burst] - opened)));
                ++burst;
            }
            quietRun = 0;
        }
        state.counters["device_rate_hz"] = rate;
    }
    // Without this guard an empty list would divide by zero and dereference end().
    if (!delays.empty()) {
        state.counters["delay_ms_mean"] =
            std::accumulate(delays.begin(), delays.end(), 0.0) / static_cast<double>(delays.size());
        state.counters["delay_ms_max"] = *std::max_element(delays.begin(), delays.end());
        state.counters["delay_ms_min"] = *std::min_element(delays.begin(), delays.end());
        state.counters["bursts"] = static_cast<double>(delays.size());
    }
}
// A single iteration already takes over 6 s of real time, since the feed is paced.
BENCHMARK(OutputDelay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct CaptureTimes {
    // Guards delays, which onBlock fills while the benchmark thread sleeps.
    std::mutex mutex;
    std::vector<double> delays;
    int blockMs = 0;
};

int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void onBlock(intptr_t, const void *, int32_t, intptr_t stamp, void *user) {
    auto *times = static_cast<CaptureTimes *>(user);
    // Read before the lock is taken, so waiting for the mutex does not count as delay.
    const auto now = static_cast<uint32_t>(monotonicMs());
    std::lock_guard<std::mutex> lock(times->mutex);
    // The subtraction is done in 32 bits and then read as signed, so it survives a wrap of the
    // millisecond counter: now = 5 and stamp = 4294967290 give 11.
    times->delays.push_back(
        static_cast<double>(static_cast<int32_t>(now - static_cast<uint32_t>(stamp))));
}

void CaptureDelay(benchmark::State &state) {
    const auto coder = static_cast<uint32_t>(state.range(0));
    const auto blockMs = static_cast<uint32_t>(state.range(1));
    // The capture holds a raw pointer to this object, so it must outlive each capture opened in
    // the loop.
    CaptureTimes times;
    for (auto _ : state) {
        DiskAudio disk;
        // The input is written before the capture opens; its 5 s of tone outlast the 3 s of
        // capturing.
        rytest::writeSamples(disk.input(), rytest::tone(440, 8000, 5.0));
        CaptureParams params;
        std::memset(&params, 0, sizeof params);
        params.word4 = coder;
        params.word8 = blockMs;
        uint32_t capture = 0;
        if (RY_OpenCaptureSound2(&capture, &params) != RY_OK) {
            state.SkipWithError("capture did not open");
            return;
        }
        // Set before the start, so that the first block is not missed.
        RY_SetAVDataCallBack(capture, &onBlock, &times);
        RY_StartCaptureSound(capture);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        RY_CloseCaptureSound(capture);
    }
    std::lock_guard<std::mutex> lock(times.mutex);
    // At least four blocks are needed, or the list without the first three would be empty.
    if (times.delays.size() > 3) {
        // The first blocks carry the encoder's start-up (AAC: its look-ahead).
        std::vector<double> d(times.delays.begin() + 3, times.delays.end());
        state.counters["first_sample_to_callback_ms_mean"] =
            std::accumulate(d.begin(), d.end(), 0.0) / static_cast<double>(d.size());
        state.counters["first_sample_to_callback_ms_max"] = *std::max_element(d.begin(), d.end());
        // The AAC row passes 0 as its block length, so the reported length is a fixed 128.
        state.counters["block_ms"] =
            coder == RY_AUDIO_CODER_AAC ? 128 : static_cast<double>(blockMs);
    }
}
BENCHMARK(CaptureDelay)
    ->Args({RY_AUDIO_CODER_G711A, 40})
    ->Args({RY_AUDIO_CODER_G711A, 20})
    ->Args({RY_AUDIO_CODER_PCM, 40})
    ->Args({RY_AUDIO_CODER_AAC, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// N streams of 40 ms frames for 3 s; CPU seconds of the process.
double feedStreams(int coder, int count, bool sound, const AudioClip &clip) {
    std::vector<std::unique_ptr<SoundStream>> streams;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<SoundStream>(coder));
        streams.back()->open();
        if (sound)
            streams.back()->openSound();
    }
    // Read once the streams are open, and again before they are cleared, so opening and closing
    // them stay out of the figure.
    const double before = processCpuSeconds();
    const auto start = Clock::now();
    for (size_t f = 0; f < clip.frames.size(); ++f) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(clip.frameMs[f]));
        for (auto &stream : streams)
            stream->feed(clip.frames[f], clip.frameMs[f]);
    }
    const double used = processCpuSeconds() - before;
    streams.clear();
    return used;
}

void CpuPerStream(benchmark::State &state) {
    const int coder = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    DiskAudio disk;
    const AudioClip clip = rytest::makeClip(coder, "0.5*sin(2*PI*440*t)", 3.0);
    // The last timestamp marks the start of the last frame, so its length is added: 2960 ms + 40
    // ms = 3 s.
    const double duration = clip.frameMs.back() / 1000.0 + clip.frameDurationMs / 1000.0;
    for (auto _ : state) {
        const double closed = feedStreams(coder, count, false, clip);
        const double open = feedStreams(coder, count, true, clip);
        // The run with sound closed is the baseline. With 8 streams over 3 s, 0.30 s open against
        // 0.06 s closed gives 100 * 0.24 / 3 / 8 = 1 percent per stream.
        state.counters["cpu_percent_per_stream"] = 100 * (open - closed) / duration / count;
        state.counters["cpu_percent_all_sound_closed"] = 100 * closed / duration;
        state.counters["cpu_percent_all_sound_open"] = 100 * open / duration;
    }
}
BENCHMARK(CpuPerStream)
    ->Args({RY_AUDIO_CODER_G711A, 1})
    ->Args({RY_AUDIO_CODER_G711A, 8})
    ->Args({RY_AUDIO_CODER_AAC, 1})
    ->Args({RY_AUDIO_CODER_AAC, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Frames are fed without pacing, so the loop time is the cost of the feed call alone.
void DecodeFrame(benchmark::State &state) {
    const int coder = static_cast<int>(state.range(0));
    DiskAudio disk;
    const AudioClip clip = rytest::makeClip(coder, "0.5*sin(2*PI*440*t)", 2.0);
    SoundStream stream(coder);
    stream.open();
    stream.openSound();
    size_t i = 0;
    uint32_t stamp = 0;
    for (auto _ : state) {
        stream.feed(clip.frames[i], stamp);
        // The stamp runs on when the clip starts over, so time does not jump back for the stream.
        stamp += static_cast<uint32_t>(clip.frameDurationMs);
        i = (i + 1) % clip.frames.size();  // the jitter buffer keeps its newest 2 s
    }
    state.counters["frame_ms"] = clip.frameDurationMs;
}
BENCHMARK(DecodeFrame)
    ->Arg(RY_AUDIO_CODER_G711A)
    ->Arg(RY_AUDIO_CODER_AAC)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
