// 1080p25 H.264 and H.265 record files (10 s, MP4) through a file port:
// - unpaced (RY_FILE_UNPACED), pictures per second against a plain
//   libavformat + libavcodec decode of the same file, with libavcodec's
//   default threads (one: thread_count 1) and with its automatic frame
//   threads (thread_count 0, what a file port uses), for the engine's own
//   calls (end message only) and
//   through libRYDisplay.so with a position callback (which makes the engine
//   copy each picture out as I420);
// - paced at 16/1, where 10 s of file should take 0.625 s: 400 pictures/s;
// - paced at 1/1 and 2/1 on a small 10 s file: 10 s and 5 s (less the last
//   picture's interval, after which the end is sent).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "RYDisplay.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 250;  // 10 s at 25 pictures per second

rytest::TempDir &fileDir() {
    static rytest::TempDir dir;
    return dir;
}

// One 1080p file per coder, made once for the run.
const std::string &hdFile(int coder) {
    rytest::TempDir &dir = fileDir();
    static std::string paths[2];
    std::string &path = paths[coder == RY_CODER_H265 ? 1 : 0];
    if (path.empty()) {
        rytest::MediaSpec spec = rytest::recordFileSpec(coder, rytest::Container::Mp4, 2, true);
        spec.frames = kFrames;
        spec.width = 1920;
        spec.height = 1080;
        spec.gop = 50;
        path = dir.file(coder == RY_CODER_H265 ? "hd265.mp4" : "hd264.mp4");
        rytest::encodeStream(spec, path);
    }
    return path;
}

// Seconds of a plain decode of the whole file, with libavcodec's default
// thread count or with automatic threads.
enum class Threads { Default, Automatic };
double plainDecode(const std::string &path, size_t &pictures, Threads threads) {
    const Clock::time_point start = Clock::now();
    AVFormatContext *format = nullptr;
    avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters *par = format->streams[index]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, par);
    if (threads == Threads::Automatic)
        context->thread_count = 0;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    pictures = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            ++pictures;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return seconds;
}

// The engine's end message, or the display's positions, counted.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    size_t positions = 0;

    static void onMessage(intptr_t, int32_t code, intptr_t, void *user) {
        auto *self = static_cast<Watch *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->ended = self->ended || code == RY_MSG_FILE_END;
        self->changed.notify_all();
    }
    static void onPosition(const void *, intptr_t user) {
        auto *self = reinterpret_cast<Watch *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->positions;
        self->changed.notify_all();
    }
    bool waitEnd() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120), [&] { return ended; });
    }
    bool waitPositions(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120),
                                [&] { return positions >= count; });
    }
};

// Seconds from RY_Play2 to the end message of the engine's file port.
double playFile(const std::string &path, bool unpaced, int32_t speed, bool &ok) {
    if (unpaced)
        setenv(RY_FILE_UNPACED_ENV, "1", 1);
    uint32_t port = 0;
    ok = RY_OpenRecFile(path.c_str(), &port) == RY_OK;
    unsetenv(RY_FILE_UNPACED_ENV);
    if (!ok)
        return 0;
    Watch watch;
    RY_SetMSGCallBack(port, &Watch::onMessage, &watch);
    RY_SetSpeed(port, speed);
    const Clock::time_point start = Clock::now();
    RY_Play2(port, 0, RY_PLAY_SMOOTH);
    ok = watch.waitEnd();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    RY_CloseRecFile(port);
    return seconds;
}

// Seconds from RyStartPlay to the last position through the display library.
double playThroughDisplay(const std::string &path, bool &ok) {
    setenv(RY_FILE_UNPACED_ENV, "1", 1);
    CodecContext context;
    std::memset(&context, 0, sizeof context);
    context.objectType = RY_OBJECT_RECORD_FILE;
    std::strncpy(context.u.path, path.c_str(), sizeof context.u.path - 1);
    ok = RyOpenCodecObject(&context) == 1;
    unsetenv(RY_FILE_UNPACED_ENV);
    if (!ok)
        return 0;
    Watch watch;
    RySetPlayerPositionCallback(&context, &Watch::onPosition, reinterpret_cast<intptr_t>(&watch));
    PlayRecord record{};
    const Clock::time_point start = Clock::now();
    RyStartPlay(&context, &record);
    ok = watch.waitPositions(kFrames);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    RyCloseCodecObject(&context);
    return seconds;
}

void BM_UnpacedFilePort(benchmark::State &state) {
    const std::string &path = hdFile(static_cast<int>(state.range(0)));
    double engine = 0, display = 0, plain = 0, automatic = 0;
    size_t plainPictures = 0, automaticPictures = 0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = playFile(path, true, 0, ok);
        if (!ok) {
            state.SkipWithError("the file did not play to its end");
            return;
        }
        state.SetIterationTime(seconds);
        engine += seconds;
        display += playThroughDisplay(path, ok);
        if (!ok) {
            state.SkipWithError("positions missing");
            return;
        }
        size_t pictures = 0;
        plain += plainDecode(path, pictures, Threads::Default);
        plainPictures += pictures;
        automatic += plainDecode(path, pictures, Threads::Automatic);
        automaticPictures += pictures;
    }
    const double rounds = static_cast<double>(state.iterations());
    const double enginePps = kFrames * rounds / engine;
    const double plainPps = static_cast<double>(plainPictures) / plain;
    state.counters["file_port_pps"] = enginePps;
    state.counters["display_pps"] = kFrames * rounds / display;
    state.counters["plain_pps"] = plainPps;
    const double automaticPps = static_cast<double>(automaticPictures) / automatic;
    state.counters["plain_auto_pps"] = automaticPps;
    state.counters["ratio"] = enginePps / plainPps;
    state.counters["ratio_auto"] = enginePps / automaticPps;
    state.counters["ratio_display_auto"] = (kFrames * rounds / display) / automaticPps;
}

// 16/1 on a 1080p25 file: 400 pictures per second, 0.625 s for its 10 s.
void BM_SixteenTimes(benchmark::State &state) {
    const std::string &path = hdFile(static_cast<int>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = playFile(path, false, RY_SPEED_MAX, ok);
        if (!ok) {
            state.SkipWithError("the file did not play to its end");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["seconds"] = total / rounds;
    state.counters["pps"] = kFrames * rounds / total;
    state.counters["holds_400"] = kFrames * rounds / total >= 400.0 * 0.97 ? 1 : 0;
}

// A 10 s file at 1/1 and 2/1: the pace of its timestamps.
void BM_Pace(benchmark::State &state) {
    static std::string path;
    if (path.empty()) {
        rytest::MediaSpec spec =
            rytest::recordFileSpec(RY_CODER_H264, rytest::Container::Mp4, 2, true);
        spec.frames = kFrames;
        path = fileDir().file("pace.mkv");
        rytest::encodeStream(spec, path);
    }
    const auto speed = static_cast<int32_t>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = playFile(path, false, speed, ok);
        if (!ok) {
            state.SkipWithError("the file did not play to its end");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["seconds"] = total / static_cast<double>(state.iterations());
    state.counters["expected"] = (kFrames - 1) * 0.040 / (1 << speed);
}

BENCHMARK(BM_UnpacedFilePort)
    ->ArgName("coder")
    ->Arg(RY_CODER_H264)
    ->Arg(RY_CODER_H265)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_SixteenTimes)
    ->ArgName("coder")
    ->Arg(RY_CODER_H264)
    ->Arg(RY_CODER_H265)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Pace)
    ->ArgName("speed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
