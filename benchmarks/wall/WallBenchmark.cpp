// A wall of cameras: N live 1080p25 streams fed at real-time pace through the
// exports (headless, with position callbacks), against N plain libavcodec
// decoders fed at the same pace with the same decoder threads. Each
// measurement runs in a process of its own, so memory and threads are the
// side's own. Prints, per coder and port count, min/median/max over the runs
// of: CPU seconds per stream per second of video, pictures late or missing,
// RSS and threads per port; the largest port count that stays real time;
// and what 64 ports that wait for their cameras cost.
//
//     wall_benchmark [--coder h264|h265|both] [--ports 1,4,16,64] [--seconds 10]
//                    (at least 4: lateness counts from the fourth second)
//                    [--runs 3] [--mode 0|1|2] [--direct-threads N]
//                    [--windowed 1] [--tile 480x270] [--file STREAM] [--feed port|one]
//                    [--peers 0|1]
//                    (--help lists them; an option it does not know is an error)
//
// --direct-threads sets the plain decoders' threads (default: the engine's
// for the mode) to compare against the cheapest plain setting. --windowed
// adds, in the same run, the ports playing into a grid of child windows
// (tiles of --tile) of one window on a private Xvfb, and, where they are
// installed, two other players showing the same stream in the same tiles,
// one decoder thread each: GStreamer (avdec, videoscale, videoconvert,
// ximagesink) and mpv (--vo=x11 into the tile); their CPU is that of their
// processes (the X server's is counted for no side); --peers 0 leaves them
// out, and a player not installed is left out. --file plays a stream
// of one's own (Annex B of the coder, 25 fps, --seconds of it at most)
// instead of the benchmark's. The ports are fed each from a thread of its
// own, as the plain decoders run; --feed one feeds them all from one thread,
// which on a busy machine wakes too late for a large wall (fed-late% shows
// the frames the host itself fed late).
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "RYDisplay.h"
#include "Spread.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"
#include "XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameMs = 40;  // 25 frames per second
// Late pictures count from the fourth second on: in the first seconds after
// a wall of ports opens at once, every fresh decoder's buffers are faulted
// in and both sides fall behind alike.
constexpr int kWarmupFrames = 75;
constexpr int kLateMs = 200;        // a picture shown later than this after its frame came is late
constexpr double kRealTime = 0.01;  // at most this share of pictures late or missing

struct Settings {
    std::string side;  // "engine" or "direct" in a measuring child, empty in the driver
    std::vector<int> coders{RY_CODER_H264, RY_CODER_H265};
    std::vector<int> ports{1, 4, 16, 64};
    int seconds = 10;
    int runs = 3;
    int mode = RY_PLAY_LOW_LATENCY;
    int directThreads = 0;  // 0: the engine's threads for the mode
    std::string stream;
    bool windowed = false;
    int tileWidth = 480;
    int tileHeight = 270;
    std::string file;        // the stream of one's own, empty: the benchmark's
    bool oneFeeder = false;  // every port fed from one thread, not each from its own
    bool peers = true;       // windowed: the other players too, where installed
};

// A grid of `count` child windows of tileWidth x tileHeight in one window,
// on DISPLAY, as a wall shows its cameras.
class TileGrid {
public:
    TileGrid(int count, int tileWidth, int tileHeight) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        const int columns = columnsFor(count);
        const int rows = (count + columns - 1) / columns;
        const int screen = DefaultScreen(display_);
        parent_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                      static_cast<unsigned>(columns * tileWidth),
                                      static_cast<unsigned>(rows * tileHeight), 0, 0, 0);
        for (int i = 0; i < count; ++i) {
            tiles_.push_back(XCreateSimpleWindow(
                display_, parent_, (i % columns) * tileWidth, (i / columns) * tileHeight,
                static_cast<unsigned>(tileWidth), static_cast<unsigned>(tileHeight), 0, 0, 0));
        }
        XMapSubwindows(display_, parent_);
        XMapWindow(display_, parent_);
        XSync(display_, False);
    }
    ~TileGrid() {
        if (display_ != nullptr) {
            XDestroyWindow(display_, parent_);
            XCloseDisplay(display_);
        }
    }
    TileGrid(const TileGrid &) = delete;
    TileGrid &operator=(const TileGrid &) = delete;

    static int columnsFor(int count) {
        int columns = 1;
        while (columns * columns < count)
            ++columns;
        return columns;
    }
    bool ok() const { return display_ != nullptr && tiles_.size() > 0; }
    Window tile(int i) const { return tiles_[static_cast<size_t>(i)]; }

private:
    Display *display_ = nullptr;
    Window parent_ = 0;
    std::vector<Window> tiles_;
};

struct Result {
    double cpuPerStream = 0;  // CPU seconds per stream per second of video
    double lateShare = 0;     // pictures shown late, of those fed after the warm-up
    double missingShare = 0;  // pictures never shown, of those fed
    double rssPerPortMb = 0;
    double threadsPerPort = 0;
    double lateFeedShare = 0;  // frames the host fed late itself (the ports' sides)
};

// The cores this process may run on (its affinity), as the engine counts them.
int cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The decoder threads a port asks for a play mode (engine/port/DecodeWorker.cpp).
int askedThreads(int mode) {
    return mode == RY_PLAY_SMOOTH     ? 2
           : mode == RY_PLAY_BUFFERED ? cores() + 1
                                      : std::min(cores(), 4);
}

// What the engine's thread budget (the cores and one, or RY_DECODER_THREADS) grants
// each of `ports` ports of one mode: its ask, or an even share, at least 1.
int engineThreads(int mode, int ports) {
    const char *value = std::getenv("RY_DECODER_THREADS");
    const int budget = value != nullptr && *value != '\0' ? std::atoi(value) : cores() + 1;
    const int ask = askedThreads(mode);
    return budget <= 0 ? ask : std::max(1, std::min(ask, budget / std::max(ports, 1)));
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status ("VmRSS", "Threads"), in its own unit.
long procStatus(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
}

// The time at which frame `k` of port `port` of `count` is due: ports are
// spread over the frame interval, as unsynchronised cameras are.
Clock::time_point dueTime(Clock::time_point start, int k, int port, int count) {
    return start + std::chrono::microseconds(static_cast<int64_t>(k) * kFrameMs * 1000 +
                                             static_cast<int64_t>(port) * kFrameMs * 1000 / count);
}

// Late and shown pictures of one stream; written by a player or decoder thread.
struct Tally {
    Clock::time_point start;
    int port = 0;
    int count = 1;
    std::atomic<int> shown{0};
    std::atomic<int> late{0};
    void picture(uint32_t index) {
        const auto lateBy = Clock::now() - dueTime(start, static_cast<int>(index), port, count);
        if (index >= kWarmupFrames && lateBy > std::chrono::milliseconds(kLateMs))
            ++late;
        ++shown;
    }
};

void onPosition(const void *frame, intptr_t user) {
    PositionFrame copy;
    std::memcpy(&copy, frame, sizeof copy);
    reinterpret_cast<Tally *>(user)->picture(copy.position);
}

Result finish(const std::vector<std::unique_ptr<Tally>> &tallies, int frames, double cpu,
              long rssKb, long threads, const Settings &s) {
    int missing = 0;
    int late = 0;
    for (const auto &t : tallies) {
        missing += std::max(0, frames - t->shown.load());
        late += t->late.load();
    }
    const double ports = static_cast<double>(tallies.size());
    Result r;
    r.cpuPerStream = cpu / (ports * s.seconds);
    r.lateShare = static_cast<double>(late) / (ports * std::max(1, frames - kWarmupFrames));
    r.missingShare = static_cast<double>(missing) / (ports * frames);
    r.rssPerPortMb = static_cast<double>(rssKb) / 1024.0 / ports;
    r.threadsPerPort = static_cast<double>(threads) / ports;
    return r;
}

// The streams' description for the display library: 1080p of `coder`.
rytest::MediaSpec wallSpec(int coder) {
    rytest::MediaSpec spec;
    spec.coder = coder;
    spec.width = 1920;
    spec.height = 1080;
    return spec;
}

Result runEngine(const Settings &s, int coder, int count,
                 const std::vector<rytest::MediaFrame> &frames) {
    const rytest::MediaSpec spec = wallSpec(coder);
    const long rss0 = procStatus("VmRSS");
    const long threads0 = procStatus("Threads");
    std::vector<CodecContext> contexts(static_cast<size_t>(count));
    std::vector<std::unique_ptr<Tally>> tallies;
    std::unique_ptr<TileGrid> grid;
    if (s.windowed) {
        grid = std::make_unique<TileGrid>(count, s.tileWidth, s.tileHeight);
        if (!grid->ok()) {
            std::fprintf(stderr, "no tiles on the display\n");
            std::exit(1);
        }
    }
    for (int i = 0; i < count; ++i) {
        contexts[i] = rytest::liveStreamContext(spec);
        tallies.push_back(std::make_unique<Tally>());
        tallies.back()->port = i;
        tallies.back()->count = count;
        PlayRecord record{};
        if (grid != nullptr)
            record.window = static_cast<uint32_t>(grid->tile(i));
        if (RyOpenCodecObject(&contexts[i]) != 1 ||
            RySetPlayerPositionCallback(&contexts[i], onPosition,
                                        reinterpret_cast<intptr_t>(tallies.back().get())) != 0 ||
            RySetDisplayMode(&contexts[i], s.mode) != 0 ||
            RyStartPlay(&contexts[i], &record) != 0) {
            std::fprintf(stderr, "port %d did not open\n", i);
            std::exit(1);
        }
    }
    const int total = s.seconds * 25;
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(100);
    for (auto &t : tallies)
        t->start = start;
    const double cpu0 = cpuSeconds();
    std::atomic<long> rss{0};
    std::atomic<long> threads{0};
    std::atomic<int> lateFeeds{0};
    // Feeds port i's frame k at its due time; counts it when it goes in late.
    const auto feed = [&](int i, int k) {
        const Clock::time_point due = dueTime(start, k, i, count);
        std::this_thread::sleep_until(due);
        if (k >= kWarmupFrames && Clock::now() - due > std::chrono::milliseconds(kLateMs))
            ++lateFeeds;
        const rytest::MediaFrame &frame = frames[static_cast<size_t>(k) % frames.size()];
        // wordA carries the frame's number, so each picture maps back to its due time.
        const FrameHeader header = rytest::frameHeader(frame, spec, static_cast<uint32_t>(k));
        RyInputData(&contexts[i], &header);  // busy counts as a missing picture
        if (i == 0 && k == total / 2) {
            rss = procStatus("VmRSS") - rss0;
            threads = procStatus("Threads") - threads0;
        }
    };
    if (s.oneFeeder) {
        for (int k = 0; k < total; ++k) {
            for (int i = 0; i < count; ++i)
                feed(i, k);
        }
    } else {
        // As cameras arrive: each port fed from a thread of its own, as the
        // plain side decodes.
        std::vector<std::thread> feeders;
        for (int i = 0; i < count; ++i) {
            feeders.emplace_back([&, i] {
                for (int k = 0; k < total; ++k)
                    feed(i, k);
            });
        }
        for (auto &feeder : feeders)
            feeder.join();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last pictures
    const double cpu = cpuSeconds() - cpu0;
    for (auto &context : contexts)
        RyCloseCodecObject(&context);
    Result r = finish(tallies, total, cpu, rss, threads, s);
    r.lateFeedShare =
        static_cast<double>(lateFeeds.load()) / (count * std::max(1, total - kWarmupFrames));
    return r;
}

// Ports that wait for their cameras: RSS and threads per port once opened,
// and once played without any frame. Printed as "idle" and four figures.
void runIdle(int coder, int count) {
    const rytest::MediaSpec spec = wallSpec(coder);
    const long rss0 = procStatus("VmRSS");
    const long threads0 = procStatus("Threads");
    std::vector<CodecContext> contexts(static_cast<size_t>(count));
    for (auto &context : contexts) {
        context = rytest::liveStreamContext(spec);
        if (RyOpenCodecObject(&context) != 1) {
            std::fprintf(stderr, "a port did not open\n");
            std::exit(1);
        }
    }
    const double openedMb = static_cast<double>(procStatus("VmRSS") - rss0) / 1024.0 / count;
    const double openedThreads = static_cast<double>(procStatus("Threads") - threads0) / count;
    for (auto &context : contexts) {
        PlayRecord record{};
        RyStartPlay(&context, &record);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double playingMb = static_cast<double>(procStatus("VmRSS") - rss0) / 1024.0 / count;
    const double playingThreads = static_cast<double>(procStatus("Threads") - threads0) / count;
    for (auto &context : contexts)
        RyCloseCodecObject(&context);
    std::printf("idle %f %f %f %f\n", openedMb, openedThreads, playingMb, playingThreads);
}

Result runDirect(const Settings &s, int coder, int count,
                 const std::vector<rytest::MediaFrame> &frames) {
    const long rss0 = procStatus("VmRSS");
    const long threads0 = procStatus("Threads");
    const int decoderThreads = s.directThreads > 0 ? s.directThreads : engineThreads(s.mode, count);
    const int total = s.seconds * 25;
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(300);
    std::vector<std::unique_ptr<Tally>> tallies;
    for (int i = 0; i < count; ++i) {
        tallies.push_back(std::make_unique<Tally>());
        tallies.back()->start = start;
        tallies.back()->port = i;
        tallies.back()->count = count;
    }
    std::atomic<long> rss{0};
    std::atomic<long> threads{0};
    const double cpu0 = cpuSeconds();
    std::vector<std::thread> workers;
    for (int i = 0; i < count; ++i) {
        workers.emplace_back([&, i] {
            const AVCodec *codec =
                avcodec_find_decoder(coder == RY_CODER_H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
            AVCodecContext *context = avcodec_alloc_context3(codec);
            context->thread_count = decoderThreads;
            context->thread_type =
                s.mode == RY_PLAY_LOW_LATENCY ? FF_THREAD_SLICE : FF_THREAD_FRAME;
            avcodec_open2(context, codec, nullptr);
            AVPacket *packet = av_packet_alloc();
            AVFrame *picture = av_frame_alloc();
            for (int k = 0; k < total; ++k) {
                std::this_thread::sleep_until(dueTime(start, k, i, count));
                const rytest::MediaFrame &frame = frames[static_cast<size_t>(k) % frames.size()];
                av_new_packet(packet,
                              static_cast<int>(frame.data.size()));  // a copy, as the engine's
                std::memcpy(packet->data, frame.data.data(), frame.data.size());
                packet->pts = k;
                avcodec_send_packet(context, packet);
                av_packet_unref(packet);
                while (avcodec_receive_frame(context, picture) >= 0) {
                    tallies[i]->picture(static_cast<uint32_t>(picture->pts));
                    av_frame_unref(picture);
                }
                if (i == 0 && k == total / 2) {
                    rss = procStatus("VmRSS") - rss0;
                    threads = procStatus("Threads") - threads0;
                }
            }
            av_frame_free(&picture);
            av_packet_free(&packet);
            avcodec_free_context(&context);
        });
    }
    for (auto &w : workers)
        w.join();
    const double cpu = cpuSeconds() - cpu0;
    return finish(tallies, total, cpu, rss, threads, s);
}

// A whole number from `low` to `high`, all of `text`; false for anything else.
bool wholeNumber(const std::string &text, int low, int high, int &out) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool numberList(const std::string &text, std::vector<int> &values) {
    values.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        int value = 0;
        if (!wholeNumber(item, 1, 1024, value))
            return false;
        values.push_back(value);
    }
    return !values.empty();
}

// The options: name, the form of its value, what it does (empty: set by the
// benchmark for its measuring children, not shown), and how it is taken;
// false for a value of the wrong form.
struct Option {
    const char *name;
    const char *value;
    const char *help;
    bool (*take)(Settings &, const std::string &);
};

const Option kOptions[] = {
    {"--coder", "h264|h265|both", "the streams' coder (both)",
     [](Settings &s, const std::string &v) {
         if (v != "h264" && v != "h265" && v != "both")
             return false;
         s.coders = v == "h264"   ? std::vector<int>{RY_CODER_H264}
                    : v == "h265" ? std::vector<int>{RY_CODER_H265}
                                  : std::vector<int>{RY_CODER_H264, RY_CODER_H265};
         return true;
     }},
    {"--ports", "N,N,...", "the port counts measured (1,4,16,64)",
     [](Settings &s, const std::string &v) { return numberList(v, s.ports); }},
    {"--seconds", "N", "seconds per run, lateness counted from the fourth (10)",
     [](Settings &s, const std::string &v) { return wholeNumber(v, 4, 3600, s.seconds); }},
    {"--runs", "N", "runs of each side (3)",
     [](Settings &s, const std::string &v) { return wholeNumber(v, 1, 100, s.runs); }},
    {"--mode", "0|1|2", "the ports' play mode (0)",
     [](Settings &s, const std::string &v) { return wholeNumber(v, 0, 2, s.mode); }},
    {"--direct-threads", "N", "the plain decoders' threads (0: as the engine's budget grants)",
     [](Settings &s, const std::string &v) { return wholeNumber(v, 0, 64, s.directThreads); }},
    {"--windowed", "0|1", "add the ports in windows and the other players (0)",
     [](Settings &s, const std::string &v) {
         if (v != "0" && v != "1")
             return false;
         s.windowed = v == "1";
         return true;
     }},
    {"--tile", "WxH", "the windows' size (480x270)",
     [](Settings &s, const std::string &v) {
         int width = 0, height = 0;
         char rest = 0;
         if (std::sscanf(v.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 16 ||
             height < 16 || width > 7680 || height > 4320)
             return false;
         s.tileWidth = width;
         s.tileHeight = height;
         return true;
     }},
    {"--file", "STREAM", "a stream of one's own: Annex B of the coder, 25 fps",
     [](Settings &s, const std::string &v) {
         s.file = v;
         return !v.empty();
     }},
    {"--feed", "port|one", "a feeder thread per port, or one for all (port)",
     [](Settings &s, const std::string &v) {
         if (v != "port" && v != "one")
             return false;
         s.oneFeeder = v == "one";
         return true;
     }},
    {"--peers", "0|1", "windowed: the other players too, where installed (1)",
     [](Settings &s, const std::string &v) {
         if (v != "0" && v != "1")
             return false;
         s.peers = v == "1";
         return true;
     }},
    {"--side", "SIDE", "",
     [](Settings &s, const std::string &v) {
         s.side = v;
         return true;
     }},
    {"--stream", "PATH", "",
     [](Settings &s, const std::string &v) {
         s.stream = v;
         return true;
     }},
};

void printUsage() {
    std::printf("usage: wall_benchmark [OPTION VALUE]...\n");
    for (const Option &option : kOptions) {
        if (*option.help != '\0')
            std::printf("  %-16s %-15s %s\n", option.name, option.value, option.help);
    }
    std::printf("  %-32s this text\n", "--help");
}

// The settings of the command line; exits with the usage for --help (0) or
// an option it does not know or a value of the wrong form (2).
Settings parse(int argc, char **argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--help" || key == "-h") {
            printUsage();
            std::exit(0);
        }
        const Option *found = nullptr;
        for (const Option &option : kOptions) {
            if (key == option.name)
                found = &option;
        }
        if (found == nullptr) {
            std::fprintf(stderr, "wall_benchmark: unknown option %s (--help lists them)\n",
                         key.c_str());
            std::exit(2);
        }
        if (i + 1 >= argc || !found->take(s, argv[i + 1])) {
            std::fprintf(stderr, "wall_benchmark: %s takes %s (--help lists the options)\n",
                         found->name, found->value);
            std::exit(2);
        }
        ++i;
    }
    return s;
}

// Whether `command` runs and exits 0, its output thrown away.
bool commandWorks(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts `argv` with its output thrown away; -1 when it did not start.
pid_t spawn(const std::vector<std::string> &argv) {
    std::fflush(nullptr);  // else the child's copy of the buffers is written too
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for the processes and returns their CPU seconds; negative when one
// of them failed.
double waitForCpu(const std::vector<pid_t> &pids) {
    double cpu = 0;
    bool failed = false;
    for (pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            failed = true;
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return failed ? -1 : cpu;
}

// The other players on the same stream and tiles, one decoder thread each:
// CPU seconds per stream per second of video, negative when it failed.
double runGstreamer(const Settings &s, int coder, int count) {
    std::vector<std::string> argv{"gst-launch-1.0", "-q"};
    for (int i = 0; i < count; ++i) {
        const std::string chain =
            std::string("filesrc location=") + s.stream +
            (coder == RY_CODER_H265 ? " ! h265parse ! avdec_h265" : " ! h264parse ! avdec_h264") +
            " max-threads=1 ! videoscale ! video/x-raw,width=" + std::to_string(s.tileWidth) +
            ",height=" + std::to_string(s.tileHeight) + " ! videoconvert ! ximagesink sync=true";
        std::stringstream words(chain);
        std::string word;
        while (words >> word)
            argv.push_back(word);
    }
    const double cpu = waitForCpu({spawn(argv)});
    return cpu < 0 ? cpu : cpu / (count * s.seconds);
}

double runMpv(const Settings &s, int coder, int count) {
    TileGrid grid(count, s.tileWidth, s.tileHeight);
    if (!grid.ok())
        return -1;
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pids.push_back(spawn(
            {"mpv", "--no-config", "--really-quiet", "--no-audio", "--vo=x11", "--hwdec=no",
             "--vd-lavc-threads=1", "--fps=25",
             std::string("--demuxer-lavf-format=") + (coder == RY_CODER_H265 ? "hevc" : "h264"),
             "--wid=" + std::to_string(grid.tile(i)), s.stream}));
    }
    const double cpu = waitForCpu(pids);
    return cpu < 0 ? cpu : cpu / (count * s.seconds);
}

// Runs `command` (this program again, as a measuring child) and returns the
// last line it printed, or "" when it failed. The result is the child's last
// line: the library writes its trace lines to standard output too.
std::string lastLineOf(const std::string &command) {
    FILE *child = popen(command.c_str(), "r");
    if (child == nullptr)
        return "";
    std::string last;
    char line[512];
    while (std::fgets(line, sizeof line, child) != nullptr)
        last = line;
    return pclose(child) == 0 ? last : "";
}

// Runs one measurement in a child process and reads its result line.
Result measure(const Settings &s, const std::string &side, int coder, int count) {
    std::ostringstream cmd;
    cmd << "/proc/" << getpid() << "/exe --side " << side << " --coder "
        << (coder == RY_CODER_H265 ? "h265" : "h264") << " --ports " << count << " --seconds "
        << s.seconds << " --mode " << s.mode << " --direct-threads " << s.directThreads
        << " --stream '" << s.stream << "' --windowed " << (side == "window" ? 1 : 0) << " --tile "
        << s.tileWidth << "x" << s.tileHeight << " --feed " << (s.oneFeeder ? "one" : "port");
    Result r;
    const std::string last = lastLineOf(cmd.str());
    const bool ok =
        std::sscanf(last.c_str(), "result %lf %lf %lf %lf %lf %lf", &r.cpuPerStream, &r.lateShare,
                    &r.missingShare, &r.rssPerPortMb, &r.threadsPerPort, &r.lateFeedShare) == 6;
    if (!ok) {
        std::fprintf(stderr, "measurement failed: %s\n", cmd.str().c_str());
        r.missingShare = 1;
    }
    return r;
}

// 64 ports that wait, measured in a child of their own.
void printIdle(const Settings &s, int coder) {
    constexpr int kIdlePorts = 64;
    std::ostringstream cmd;
    cmd << "/proc/" << getpid() << "/exe --side idle --coder "
        << (coder == RY_CODER_H265 ? "h265" : "h264") << " --ports " << kIdlePorts << " --mode "
        << s.mode;
    const std::string last = lastLineOf(cmd.str());
    double figures[4] = {};
    if (std::sscanf(last.c_str(), "idle %lf %lf %lf %lf", &figures[0], &figures[1], &figures[2],
                    &figures[3]) != 4) {
        std::fprintf(stderr, "idle measurement failed: %s\n", cmd.str().c_str());
        return;
    }
    std::printf(
        "%s %d idle ports: opened %.3f MB/port %.2f threads/port; playing without "
        "frames %.3f MB/port %.2f threads/port\n",
        coder == RY_CODER_H265 ? "H.265" : "H.264", kIdlePorts, figures[0], figures[1], figures[2],
        figures[3]);
}

}  // namespace

int main(int argc, char **argv) {
    Settings s = parse(argc, argv);
    if (s.side == "idle") {
        runIdle(s.coders.front(), s.ports.front());
        return 0;
    }
    if (!s.side.empty()) {
        const auto frames = rytest::splitAccessUnits(rytest::readFile(s.stream), s.coders.front());
        const Result r = s.side == "direct"
                             ? runDirect(s, s.coders.front(), s.ports.front(), frames)
                             : runEngine(s, s.coders.front(), s.ports.front(), frames);
        std::printf("result %f %f %f %f %f %f\n", r.cpuPerStream, r.lateShare, r.missingShare,
                    r.rssPerPortMb, r.threadsPerPort, r.lateFeedShare);
        return 0;
    }
    rytest::TempDir dir;
    // A private X server for the windowed sides, big enough for the largest wall.
    std::unique_ptr<rytest::XvfbServer> server;
    bool gstreamer = false;
    bool mpv = false;
    if (s.windowed) {
        const int largestCount = *std::max_element(s.ports.begin(), s.ports.end());
        const int columns = TileGrid::columnsFor(largestCount);
        const int rows = (largestCount + columns - 1) / columns;
        server = std::make_unique<rytest::XvfbServer>(std::to_string(columns * s.tileWidth) + "x" +
                                                      std::to_string(rows * s.tileHeight) + "x24");
        if (server->name().empty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", server->name().c_str(), 1);
        gstreamer = s.peers && commandWorks("gst-inspect-1.0 ximagesink") &&
                    commandWorks("gst-inspect-1.0 videoscale");
        for (int coder : s.coders) {
            gstreamer =
                gstreamer && commandWorks(coder == RY_CODER_H265 ? "gst-inspect-1.0 avdec_h265"
                                                                 : "gst-inspect-1.0 avdec_h264");
        }
        mpv = s.peers && commandWorks("mpv --version");
    }
    std::printf(
        "wall: 1080p25, %d s per run, %d runs, play mode %d, engine threads asked %d (shared out "
        "by the thread budget), plain threads %s, %d cores%s; figures min/median/max\n",
        s.seconds, s.runs, s.mode, askedThreads(s.mode),
        s.directThreads > 0 ? std::to_string(s.directThreads).c_str() : "as the budget grants",
        cores(),
        s.windowed
            ? (", windowed in " + std::to_string(s.tileWidth) + "x" + std::to_string(s.tileHeight) +
               " tiles" + (gstreamer ? "" : ", no GStreamer") + (mpv ? "" : ", no mpv"))
                  .c_str()
            : "");
    for (int coder : s.coders) {
        const char *coderName = coder == RY_CODER_H265 ? "H.265" : "H.264";
        if (!s.file.empty()) {
            s.stream = s.file;
        } else {
            // Ten seconds of noisy 1080p at about 8 Mbit/s, a key frame every two seconds.
            s.stream = dir.file(coder == RY_CODER_H265 ? "wall.h265" : "wall.h264");
            std::ostringstream cmd;
            cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                   "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t -frames:v 250 -pix_fmt "
                   "yuv420p "
                << (coder == RY_CODER_H265
                        ? "-c:v libx265 -preset ultrafast -b:v 8M -x265-params "
                          "log-level=error:repeat-headers=1:bframes=0:keyint=50:min-keyint=50 -f "
                          "hevc "
                        : "-c:v libx264 -preset veryfast -b:v 8M -g 50 -bf 0 -x264-params "
                          "repeat-headers=1 "
                          "-f h264 ")
                << "'" << s.stream << "'";
            if (std::system(cmd.str().c_str()) != 0) {
                std::fprintf(stderr, "encoding failed: %s\n", cmd.str().c_str());
                return 1;
            }
        }
        // The sides measured, in this order within each run.
        std::vector<std::string> names{"engine", "plain"};
        if (s.windowed) {
            names.push_back("window");
            if (gstreamer)
                names.push_back("gstreamer");
            if (mpv)
                names.push_back("mpv");
        }
        std::vector<int> largest(names.size(), 0);
        for (int count : s.ports) {
            std::vector<std::vector<Result>> sides(names.size());
            for (int run = 0; run < s.runs; ++run) {
                for (size_t side = 0; side < names.size(); ++side) {
                    const std::string &name = names[side];
                    Result r;
                    if (name == "gstreamer" || name == "mpv") {
                        r.cpuPerStream =
                            name == "mpv" ? runMpv(s, coder, count) : runGstreamer(s, coder, count);
                        if (r.cpuPerStream < 0)
                            std::fprintf(stderr, "%s failed with %d ports\n", name.c_str(), count);
                    } else {
                        r = measure(s, name == "plain" ? "direct" : name, coder, count);
                    }
                    sides[side].push_back(r);
                }
            }
            std::vector<double> cpuMedian(names.size(), 0);
            for (size_t side = 0; side < names.size(); ++side) {
                std::printf("%s %2d ports %-9s:", coderName, count, names[side].c_str());
                printSpread("cpu/stream", sides[side], &Result::cpuPerStream);
                std::vector<double> cpu;
                for (const Result &r : sides[side])
                    cpu.push_back(r.cpuPerStream);
                cpuMedian[side] = spread(cpu).median;
                if (names[side] == "gstreamer" || names[side] == "mpv") {
                    std::printf("\n");  // their lateness is not observed
                    continue;
                }
                printSpread("late%", sides[side], &Result::lateShare, 100);
                printSpread("missing%", sides[side], &Result::missingShare, 100);
                printSpread("MB/port", sides[side], &Result::rssPerPortMb);
                printSpread("threads/port", sides[side], &Result::threadsPerPort);
                if (names[side] != "plain")
                    printSpread("fed-late%", sides[side], &Result::lateFeedShare, 100);
                std::vector<double> late;
                for (const Result &r : sides[side])
                    late.push_back(r.lateShare + r.missingShare);
                if (spread(late).median <= kRealTime)
                    largest[side] = std::max(largest[side], count);
                std::printf("\n");
            }
            std::printf(
                "%s %2d ports: engine threads per decoder %d; CPU per stream against plain:",
                coderName, count, engineThreads(s.mode, count));
            for (size_t side = 0; side < names.size(); ++side) {
                if (side != 1)
                    std::printf(" %s %.3f", names[side].c_str(), cpuMedian[side] / cpuMedian[1]);
            }
            std::printf("\n");
            // Each run's sides one after the other: their ratio within the
            // run is spared the load that comes and goes between runs. Per
            // picture shown, a wall beyond the cores compares too: the
            // ports then skip frames to stay live (the other players are
            // taken to decode every frame).
            const auto perPicture = [](const Result &r) {
                return r.cpuPerStream / std::max(1e-9, 1 - r.missingShare);
            };
            std::printf("%s %2d ports: per run against plain, CPU per stream / per picture shown:",
                        coderName, count);
            for (size_t side = 0; side < names.size(); ++side) {
                if (side == 1)
                    continue;
                std::vector<double> stream, picture;
                for (size_t run = 0; run < sides[side].size(); ++run) {
                    const Result &plain = sides[1][run];
                    stream.push_back(sides[side][run].cpuPerStream / plain.cpuPerStream);
                    picture.push_back(perPicture(sides[side][run]) / perPicture(plain));
                }
                const Spread a = spread(stream);
                const Spread b = spread(picture);
                std::printf(" %s %.3f/%.3f/%.3f / %.3f/%.3f/%.3f", names[side].c_str(), a.min,
                            a.median, a.max, b.min, b.median, b.max);
            }
            std::printf("\n");
        }
        std::printf("%s largest real-time port count tested: engine %d, plain %d", coderName,
                    largest[0], largest[1]);
        if (s.windowed)
            std::printf(", window %d", largest[2]);
        std::printf("\n");
        printIdle(s, coder);
    }
    return 0;
}
