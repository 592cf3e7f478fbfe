// What a record adds to a port's frame path, the port's hook alone: the
// RecordTee call for a video frame the input queue took, without a record
// (it keeps a reference per frame of the group of pictures since the last
// key frame) and with one (it also queues the frame for the writer). The
// frame's bytes are shared, never copied: the cost does not grow with the
// frame's size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "VEDAVizozuDefs.h"
#include "engine/record/RecordTee.h"

namespace {

void BM_TeeVideoFrame(benchmark::State &state) {
    const bool recording = state.range(0) == 1;
    const size_t frameBytes = static_cast<size_t>(state.range(1));
    MediaInfo info{};
    info.videoCoder = RY_VIDEO_CODER_H264;
    info.frameRate = 25;
    viz::RecordTee tee(info, [](int32_t, intptr_t) {});
    std::vector<uint8_t> bytes(frameBytes, 0x5a);
    const uint8_t start[] = {0, 0, 0, 1, 0x65};  // an IDR slice unit, for the key frames
    std::memcpy(bytes.data(), start, sizeof start);
    viz::SharedBytes frame;
    frame.assign(bytes.data(), bytes.data() + bytes.size());
    char path[] = "/tmp/record-tee-XXXXXX";
    const std::string folder = mkdtemp(path) != nullptr ? path : "/tmp";
    const std::string file = folder + "/tee.ts";
    if (recording) {
        RecordParams params{};
        std::memcpy(params.words, file.c_str(), file.size() + 1);
        params.words[RY_RECORD_WORD_BUFFER_KB] = 262144;
        if (tee.start(&params, 0) != RY_OK) {
            state.SkipWithError("start failed");
            return;
        }
    }
    uint32_t timestamp = 0;
    int64_t n = 0;
    for (auto _ : state) {
        tee.video(frame, n % 50 == 0, timestamp, false);
        timestamp += 40;
        ++n;
    }
    if (recording) {
        (void)tee.stop(false);
    }
    std::remove(file.c_str());
    std::remove(folder.c_str());
}
// Bounded iterations: the writer is far slower than this loop, and its
// buffer must not fill during the run.
BENCHMARK(BM_TeeVideoFrame)
    ->ArgNames({"recording", "bytes"})
    ->Args({0, 34 * 1024})
    ->Args({1, 34 * 1024})
    ->Args({1, 200 * 1024})
    ->Iterations(1000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
