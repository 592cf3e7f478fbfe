// ry_soak: a long run of libRYDisplay.so on the real engine, headless. N ports
// are fed mutated real streams as fast as they take frames while other
// threads make random control calls; every few seconds it prints frames
// tried, statuses, pictures shown, resident memory, descriptors and threads,
// and it fails when those grow. --churn N runs N open/start/feed/stop/close
// cycles instead.
//
// Calls on one CodecContext are made one at a time (a lock per port), as the
// public header asks of a host; the calls come from several threads.
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProcessFigures.h"
#include "RYDisplay.h"
#include "StreamReader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// The defaults stand for each option the command line leaves out. A churn of 0 selects the soak
// run, any other count the open/close cycles.
struct Options {
    int ports = 8;
    int seconds = 60;
    int interval = 5;
    int controlThreads = 2;
    int paced = 0;      // ports fed at the stream's frame rate instead of at full speed
    int controlMs = 1;  // mean pause of a control thread between two calls
    long churn = 0;
    std::string media = RY_SOAK_MEDIA_DIR;
    unsigned seed = 1;
};

// One media file held in memory. Ports point at these and threads share them, so they stay
// unchanged once loaded.
struct Stream {
    int coder = RY_CODER_H264;
    int width = 0, height = 0, frameRate = 25;
    std::vector<StreamFrame> frames;
};

// A file that does not open is reported and skipped, so the result is empty only when none of them
// opened.
std::vector<Stream> loadStreams(const std::string &dir) {
    static const char *const kFiles[] = {"test-25fps.h264", "test-25fps.h265", "bear.h265",
                                         "BA_MW_D.264", "64x64-I-P-B-P.h264"};
    std::vector<Stream> streams;
    for (const char *name : kFiles) {
        std::string error;
        auto reader = StreamReader::Open(dir + "/" + name, error);
        if (!reader) {
            std::fprintf(stderr, "soak: %s/%s: %s\n", dir.c_str(), name, error.c_str());
            continue;
        }
        Stream stream;
        stream.coder =
            reader->Info().codec == rycodec::Coding::H264 ? RY_CODER_H264 : RY_CODER_H265;
        stream.width = reader->Info().width;
        stream.height = reader->Info().height;
        stream.frameRate = reader->Info().frameRate;
        StreamFrame frame;
        // Any answer other than 1 ends the file; the frames read up to then are kept.
        while (reader->Next(frame, error) == 1) {
            stream.frames.push_back(frame);
        }
        streams.push_back(std::move(stream));
    }
    return streams;
}

// Zeroes the whole context first, so that every field not set here reaches the library as 0.
CodecContext contextFor(const Stream &stream) {
    CodecContext context;
    std::memset(&context, 0, sizeof context);
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = static_cast<uint8_t>(stream.coder);
    context.u.stream.width = static_cast<uint16_t>(stream.width);
    context.u.stream.height = static_cast<uint16_t>(stream.height);
    context.u.stream.frameRate = static_cast<uint16_t>(stream.frameRate);
    return context;
}

// Statuses as RyInputData answers them, counted per value.
class StatusCounts {
public:
    void add(int32_t status) {
        // Statuses outside the range share the end counters, so the index stays within the array:
        // -70 and below give 0, -5 gives 65, 1 gives 71, 2 and above give 72.
        const int32_t index = status < kLow ? 0 : status > kHigh ? kHigh - kLow : status - kLow;
        counts_[static_cast<size_t>(index)].fetch_add(1, std::memory_order_relaxed);
    }
    // Lists only the values that occurred, as in " 1:250" for status 1 seen 250 times. The
    // counters are read one after another while feeders still add, so the list is not the state of
    // a single moment.
    std::string text() const {
        std::string out;
        for (int32_t i = 0; i <= kHigh - kLow; ++i) {
            const uint64_t n = counts_[static_cast<size_t>(i)].load(std::memory_order_relaxed);
            if (n != 0) {
                out += " " + std::to_string(i + kLow) + ":" + std::to_string(n);
            }
        }
        return out;
    }

private:
    // 2 - (-70) + 1 makes 73 counters, one for each status from kLow to kHigh.
    static constexpr int32_t kLow = -70, kHigh = 2;
    std::atomic<uint64_t> counts_[kHigh - kLow + 1]{};
};

// The mutex makes a port neither copyable nor movable, and threads keep references to it, so ports
// must stay where they were built. While open is false, feeders and control threads pass the port
// over.
struct SoakPort {
    std::mutex calls;  // one call on the context at a time
    CodecContext context{};
    const Stream *stream = nullptr;
    bool open = false;
};

// Shared by all threads. Relaxed atomics are enough, as the counters are only added up and no
// other data depends on their order. The position callback is given the address of this object, so
// it must outlive the open ports.
struct Totals {
    std::atomic<uint64_t> framesTried{0};
    std::atomic<uint64_t> pictures{0};
    std::atomic<uint64_t> controls{0};
    std::atomic<uint64_t> reopens{0};
    StatusCounts input;
};

// The user value is the address of the Totals that openPort or a control thread registered. It
// needs no port lock, since it touches only an atomic counter.
void onPosition(const void *, intptr_t user) {
    reinterpret_cast<Totals *>(user)->pictures.fetch_add(1, std::memory_order_relaxed);
}

// The caller sets port.stream first, makes sure the port is closed and, while other threads run,
// holds port.calls. When the library refuses, open is left as it was, so closePort then has
// nothing to undo.
bool openPort(SoakPort &port, Totals &totals) {
    port.context = contextFor(*port.stream);
    if (RyOpenCodecObject(&port.context) != 1) {
        return false;
    }
    // Registered before play starts, so that pictures count from the first one on.
    RySetPlayerPositionCallback(&port.context, onPosition, reinterpret_cast<intptr_t>(&totals));
    RySetDisplayMode(&port.context, 0);
    PlayRecord record;
    std::memset(&record, 0, sizeof record);
    RyStartPlay(&port.context, &record);
    port.open = true;
    return true;
}

// Stops play before closing the object. Clearing open makes a second call do nothing, so the
// shutdown can call it on ports that are already closed.
void closePort(SoakPort &port) {
    if (port.open) {
        RyStopPlay(&port.context, 0);
        RyCloseCodecObject(&port.context);
        port.open = false;
    }
}

// One frame of the stream as a camera would send it, or one of the faults a
// network or a camera brings: flipped bits, a cut, no data, a wrong coder,
// garbage, a split unit, a timestamp jump, a new frame rate.
void feedOne(SoakPort &port, const StreamFrame &frame, uint32_t timestamp, std::mt19937 &random,
             Totals &totals) {
    // A copy, because the faults below change the bytes while other ports may be feeding the same
    // stream.
    std::vector<uint8_t> data = frame.data;
    FrameHeader header;
    std::memset(&header, 0, sizeof header);
    header.frameFlag = 1;
    // Gives 1 << 2 = 4 for a key frame and 2 << 2 = 8 for any other.
    header.frameKind = (frame.keyFrame ? 1u : 2u) << 2;
    header.coder = static_cast<uint8_t>(port.stream->coder);
    header.width = static_cast<uint16_t>(port.stream->width);
    header.height = static_cast<uint16_t>(port.stream->height);
    header.frameRate = static_cast<uint16_t>(port.stream->frameRate);
    header.wordA = timestamp;
    std::uniform_int_distribution<int> pick(0, 99);
    // One draw from 0 to 99 picks the fault, so each number is one percent: 0 to 5 flip bits, 6 to
    // 8 cut, 9 is garbage, and so on up to 17. The 82 draws from 18 on send the frame as it is.
    const int fault = pick(random);
    int32_t splitAt = 0;
    if (fault < 6) {  // flipped bits
        // One to eight flips. Two may hit the same bit and cancel out, and empty data is left
        // alone because the modulo needs a size above 0.
        const int flips = 1 + pick(random) % 8;
        for (int i = 0; i < flips && !data.empty(); ++i) {
            data[random() % data.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
    } else if (fault < 9 && data.size() > 1) {  // cut short
        // Keeps 0 to size - 1 bytes, so at least one is lost and the frame may end up empty. Data
        // of one byte or less does not come here but falls through to the garbage case.
        data.resize(random() % data.size());
    } else if (fault < 10) {  // garbage unit behind a start code
        // 5 to 604 bytes: the four of the start code 00 00 00 01, written over the random ones
        // below, and at least one random byte behind them.
        data.assign(static_cast<size_t>(5 + random() % 600), 0);
        for (auto &b : data)
            b = static_cast<uint8_t>(random());
        data[0] = data[1] = data[2] = 0;
        data[3] = 1;
    } else if (fault < 11) {  // the other coder
        header.coder = port.stream->coder == RY_CODER_H264 ? RY_CODER_H265 : RY_CODER_H264;
    } else if (fault < 12) {
        // Only this frame jumps. The feeder keeps its own counter, so the next frame returns to
        // the regular time.
        header.wordA = static_cast<uint32_t>(random());
    } else if (fault < 13) {
        // Any rate from 0 to 299, so 0 comes up too.
        header.frameRate = static_cast<uint16_t>(random() % 300);
    } else if (fault < 15 && data.size() > 8) {
        // Between 1 and size - 1, so neither part is empty: 9 bytes split after 1 to 8. Shorter
        // data is sent whole, with no fault.
        splitAt = static_cast<int32_t>(1 + random() % (data.size() - 1));
    }
    // Taken only now, because the resize and assign above may change the size and move the buffer.
    header.data = data.data();
    header.dataLength = static_cast<int32_t>(data.size());
    // These three falsify the header and leave the data as it is: a length of 0, a length from -1
    // to -1000, or a null pointer beside the true length. They must follow the lines that fill
    // both fields in.
    if (fault == 15) {
        header.dataLength = 0;
    } else if (fault == 16) {
        header.dataLength = -static_cast<int32_t>(1 + random() % 1000);
    } else if (fault == 17) {
        header.data = nullptr;
    }
    // Locked only after the frame is built, so that control threads wait for the library calls and
    // not for the mutation.
    std::lock_guard<std::mutex> lock(port.calls);
    if (!port.open) {
        return;
    }
    // Both parts go in under the one lock, so no control call comes between them. They carry the
    // same timestamp and count as two frames tried.
    if (splitAt > 0) {
        header.dataLength = splitAt;
        totals.input.add(RyInputData(&port.context, &header));
        header.data = data.data() + splitAt;
        header.dataLength = static_cast<int32_t>(data.size()) - splitAt;
        totals.framesTried.fetch_add(1, std::memory_order_relaxed);
    }
    totals.input.add(RyInputData(&port.context, &header));
    totals.framesTried.fetch_add(1, std::memory_order_relaxed);
}

// At full speed each key frame drops what was queued before it, so few
// pictures reach their time; a paced port shows its pictures.
void feeder(SoakPort &port, const std::atomic<bool> &stop, unsigned seed, bool paced,
            Totals &totals) {
    // Each thread has its own generator, so the draws need no lock and depend only on the seed.
    std::mt19937 random(seed);
    uint32_t timestamp = 0;
    while (!stop.load()) {
        for (const StreamFrame &frame : port.stream->frames) {
            if (stop.load()) {
                return;
            }
            // Runs on when the stream starts over, so a repeat does not look like a jump back in
            // time. As an unsigned value it wraps to 0 after about 107 million frames.
            timestamp += 40;
            feedOne(port, frame, timestamp, random, totals);
            if (paced) {
                // Sleeps with the port unlocked, since feedOne has returned: 40 ms at 25 frames a
                // second, 33 ms at 30.
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(1000 / port.stream->frameRate));
            }
        }
    }
}

// Each turn picks a random port and makes one random move on it, until stop is set. The vector
// must keep its size while this runs, since the port is used by reference.
void control(std::vector<SoakPort> &ports, const std::vector<Stream> &streams,
             const std::string &shotDir, const std::atomic<bool> &stop, unsigned seed, int meanMs,
             Totals &totals) {
    static const char *const kSpeeds[] = {"1/16", "1/4", "1/1", "2/1", "16/1", "3/1", ""};
    std::mt19937 random(seed);
    while (!stop.load()) {
        // Uniform from 0 to twice the mean: with meanMs 1 it is 0 to 2000 microseconds, 1 ms on
        // average. The sleep comes before the lock is taken, so it holds up no feeder.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (2000u * meanMs + 1)));
        SoakPort &port = ports[random() % ports.size()];
        std::lock_guard<std::mutex> lock(port.calls);
        // A port whose reopening failed stays closed for the rest of the run, as only an open port
        // gets as far as the reopening below.
        if (!port.open) {
            continue;
        }
        CodecContext *context = &port.context;
        PlayerCtrlCommand command;
        std::memset(&command, 0, sizeof command);
        // Weights in percent: 30 player commands, 10 each for rectangle, display mode, refresh and
        // video size, 3 snapshots, 17 restarts, 2 reopens and 8 callback changes.
        const auto action = random() % 100;
        if (action < 30) {
            static const int32_t kCommands[] = {1, 2, 3, 5, 9, 4, 0};
            // Command and speed are drawn apart from each other, so a command also arrives with a
            // speed that means nothing to it, or with an empty one.
            command.command = kCommands[random() % 7];
            std::strcpy(command.speed, kSpeeds[random() % 7]);
            RyPlayerCtrl(context, &command);
        } else if (action < 40) {
            // The corner lies from -20 to 179 and each side is 0 to 399 long, so negative corners
            // and empty rectangles occur. One call in four passes null instead.
            DisplayRect rect{static_cast<int32_t>(random() % 200) - 20,
                             static_cast<int32_t>(random() % 200) - 20,
                             static_cast<int32_t>(random() % 400),
                             static_cast<int32_t>(random() % 400)};
            RyShowRect(context, random() % 4 == 0 ? nullptr : &rect);
        } else if (action < 50) {
            // Modes from -1 to 3.
            RySetDisplayMode(context, static_cast<int32_t>(random() % 5) - 1);
        } else if (action < 60) {
            RyRefreshWindow(context);
        } else if (action < 70) {
            int32_t width = 0, height = 0;
            RyGetVideoSize(context, &width, &height);
        } else if (action < 73) {
            static const char *const kExtensions[] = {".png", ".jpg", ".bmp", ".gif"};
            // The pointer difference is the port's index, as in shot3.png. Later shots reuse the
            // names, so there are at most four paths per port however long the run is.
            const std::string path = shotDir + "/shot" + std::to_string(&port - ports.data()) +
                                     kExtensions[random() % 4];
            RySnapshot(context, reinterpret_cast<intptr_t>(path.c_str()), 0);
        } else if (action < 90) {
            // Restarts play on the same open object, so port.open and the stream stay as they are.
            RyStopPlay(context, 0);
            PlayRecord record;
            std::memset(&record, 0, sizeof record);
            RyStartPlay(context, &record);
        } else if (action < 92) {
            // Close, new stream, open, in this order: openPort builds the context from
            // port.stream. The lock is held throughout, so no frame is fed to the object between
            // closing and opening.
            closePort(port);
            port.stream = &streams[random() % streams.size()];
            openPort(port, totals);
            totals.reopens.fetch_add(1, std::memory_order_relaxed);
        } else {
            // Half of these calls take the callback away. Pictures then go uncounted until a later
            // call or a reopen sets it again, so the total can be lower than what was shown.
            RySetPlayerPositionCallback(context, random() % 2 ? onPosition : nullptr,
                                        reinterpret_cast<intptr_t>(&totals));
        }
        totals.controls.fetch_add(1, std::memory_order_relaxed);
    }
}

void printFigures(const char *what, double seconds, const soak::ProcessFigures &f) {
    std::fprintf(stderr,
                 "%s t=%.0fs rss=%" PRId64 "kB heap=%" PRId64 "kB fds=%" PRId64 " threads=%" PRId64
                 "\n",
                 what, seconds, f.rssKb, f.heapKb, f.descriptors, f.threads);
}

// The member pointer picks the figure to pull out of each sample, which lets one function judge
// all of them. It prints only when that figure grew.
bool grew(const std::vector<soak::ProcessFigures> &samples, int64_t soak::ProcessFigures::*field,
          int64_t slack, const char *name) {
    std::vector<int64_t> series;
    for (const soak::ProcessFigures &sample : samples)
        series.push_back(sample.*field);
    const soak::Growth growth = soak::judgeGrowth(series, slack);
    if (growth.grew) {
        std::fprintf(stderr,
                     "soak: FAIL: %s grew from at most %" PRId64 " to at least %" PRId64 "\n", name,
                     growth.before, growth.after);
    }
    return growth.grew;
}

// Opens the ports, starts the threads, samples until the time is up, then shuts down and judges.
// Returns 0 for a pass, 1 for growth and 2 when the setup fails.
int runSoak(const Options &options, const std::vector<Stream> &streams) {
    // A writable array, because mkdtemp replaces the X characters in place. shotDir points into
    // it.
    char shotTemplate[] = "/tmp/ry_soak_XXXXXX";
    const char *shotDir = mkdtemp(shotTemplate);
    if (shotDir == nullptr) {
        std::perror("soak: mkdtemp");
        return 2;
    }
    Totals totals;
    // Built at full size at once, since ports cannot move and the threads take references to them.
    std::vector<SoakPort> ports(static_cast<size_t>(options.ports));
    for (size_t i = 0; i < ports.size(); ++i) {
        // Streams are dealt out in turn: with 5 streams and 8 ports, port 5 gets the first stream
        // again.
        ports[i].stream = &streams[i % streams.size()];
        if (!openPort(ports[i], totals)) {
            std::fprintf(stderr, "soak: port %zu does not open\n", i);
            return 2;
        }
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ports.size(); ++i) {
        // Each thread gets a seed of its own derived from the option: 1000, 1001 and so on for
        // seed 1. The same seed repeats each thread's draws, but not how the threads interleave.
        // The first options.paced ports are the paced ones.
        threads.emplace_back(feeder, std::ref(ports[i]), std::cref(stop),
                             options.seed * 1000 + static_cast<unsigned>(i),
                             static_cast<int>(i) < options.paced, std::ref(totals));
    }
    for (int i = 0; i < options.controlThreads; ++i) {
        threads.emplace_back(control, std::ref(ports), std::cref(streams), std::string(shotDir),
                             std::cref(stop), options.seed * 7000 + static_cast<unsigned>(i),
                             options.controlMs, std::ref(totals));
    }
    const auto start = Clock::now();
    std::vector<soak::ProcessFigures> samples;
    // Samples first and checks the time afterwards, so a run ends on a whole interval: 12 seconds
    // at an interval of 5 end at about 15. The defaults give 60 / 5 = 12 samples; with fewer than
    // 8, judgeGrowth finds no growth.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(options.interval));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const soak::ProcessFigures figures = soak::readProcessFigures();
        samples.push_back(figures);
        std::fprintf(stderr,
                     "t=%.0fs frames=%" PRIu64 " pictures=%" PRIu64 " controls=%" PRIu64
                     " reopens=%" PRIu64 " rss=%" PRId64 "kB heap=%" PRId64 "kB fds=%" PRId64
                     " threads=%" PRId64 " statuses:%s\n",
                     elapsed, totals.framesTried.load(), totals.pictures.load(),
                     totals.controls.load(), totals.reopens.load(), figures.rssKb, figures.heapKb,
                     figures.descriptors, figures.threads, totals.input.text().c_str());
        std::fflush(stderr);
        if (elapsed >= options.seconds) {
            break;
        }
    }
    // Stop, join, then close: once the feeders and control threads are gone, the ports can be
    // closed without taking their locks.
    stop.store(true);
    for (auto &thread : threads)
        thread.join();
    for (SoakPort &port : ports)
        closePort(port);
    std::string command = std::string("rm -rf '") + shotDir + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "soak: could not remove %s\n", shotDir);
    }
    // Threads and memory vary with the decoders' modes the controls pick;
    // a real leak climbs past that. A sanitizer's allocator keeps freed
    // memory in quarantine and caches, so there only the heap in use counts.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    bool failed = false;
#else
    bool failed = grew(samples, &soak::ProcessFigures::rssKb, 64 * 1024, "resident memory (kB)");
#endif
    // grew stands on the left of || so that it runs even after an earlier failure, and every
    // figure that grew gets its own message.
    failed = grew(samples, &soak::ProcessFigures::heapKb, 16 * 1024, "heap in use (kB)") || failed;
    // With a slack of 0 a single descriptor that stays is enough: at most 40 early and at least 41
    // at the end fails.
    failed = grew(samples, &soak::ProcessFigures::descriptors, 0, "descriptors") || failed;
    failed = grew(samples, &soak::ProcessFigures::threads, 0, "threads") || failed;
    std::fprintf(stderr, "soak: %s after %" PRIu64 " frames, %" PRIu64 " pictures\n",
                 failed ? "FAIL" : "PASS", totals.framesTried.load(), totals.pictures.load());
    return failed ? 1 : 0;
}

// Runs on this thread alone, so it calls the library without the port lock. It holds the figures
// after the last cycle against those after a warm-up, and returns 1 on growth or a refused open.
int runChurn(const Options &options, const std::vector<Stream> &streams) {
    Totals totals;
    SoakPort port;
    // One open, feed and close, with the stream chosen in turn by n. False means that the port did
    // not open.
    auto cycle = [&](long n) {
        port.stream = &streams[static_cast<size_t>(n) % streams.size()];
        if (!openPort(port, totals)) {
            return false;
        }
        const auto &frames = port.stream->frames;
        // At most three frames, sent unaltered with the timestamps 0, 40 and 80. Their statuses
        // are not looked at.
        for (size_t i = 0; i < 3 && i < frames.size(); ++i) {
            FrameHeader header;
            std::memset(&header, 0, sizeof header);
            header.coder = static_cast<uint8_t>(port.stream->coder);
            header.frameRate = static_cast<uint16_t>(port.stream->frameRate);
            header.data = frames[i].data.data();
            header.dataLength = static_cast<int32_t>(frames[i].data.size());
            header.wordA = static_cast<uint32_t>(i * 40);
            RyInputData(&port.context, &header);
        }
        closePort(port);
        return true;
    };
    // The results do not matter here; a lasting refusal shows up in the counted cycles below.
    for (long n = 0; n < 100; ++n)
        cycle(n);  // warm-up: lazy one-time allocations
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    const soak::ProcessFigures first = soak::readProcessFigures();
    printFigures("churn start", 0, first);
    soak::ProcessFigures last = first;
    for (long n = 1; n <= options.churn; ++n) {
        if (!cycle(n)) {
            std::fprintf(stderr, "churn: FAIL: open refused at cycle %ld\n", n);
            return 1;
        }
        // The last cycle is always measured, so the verdict rests on the end of the run: 25000
        // cycles are read at 10000, 20000 and 25000.
        if (n % 10000 == 0 || n == options.churn) {
            last = soak::readProcessFigures();
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            std::fprintf(stderr, "churn cycles=%ld ", n);
            printFigures("", elapsed, last);
            std::fflush(stderr);
        }
    }
    // Compares only the two ends, so a rise that goes back does not count. Descriptors and threads
    // have no slack; resident memory may rise by 32 MB and the heap by 4 MB.
    const bool failed = last.descriptors > first.descriptors || last.threads > first.threads ||
                        last.rssKb > first.rssKb + 32 * 1024 ||
                        last.heapKb > first.heapKb + 4 * 1024;
    std::fprintf(stderr, "churn: %s after %ld cycles\n", failed ? "FAIL" : "PASS", options.churn);
    return failed ? 1 : 0;
}

// Each option must match by name, have a value and pass its range check; otherwise the chain runs
// on to the usage text and parse returns false.
bool parse(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the value it reads. The name is compared first in each condition, so only
        // the matching option uses up an argument. Text that is no number reads as 0, which the
        // options that need n > 0 refuse.
        auto value = [&](long &out) {
            if (i + 1 >= argc)
                return false;
            out = std::strtol(argv[++i], nullptr, 10);
            return true;
        };
        long n = 0;
        if (arg == "--ports" && value(n) && n > 0) {
            options.ports = static_cast<int>(n);
        } else if (arg == "--seconds" && value(n) && n > 0) {
            options.seconds = static_cast<int>(n);
        } else if (arg == "--interval" && value(n) && n > 0) {
            options.interval = static_cast<int>(n);
        } else if (arg == "--paced" && value(n) && n >= 0) {
            options.paced = static_cast<int>(n);
        } else if (arg == "--control-ms" && value(n) && n > 0) {
            options.controlMs = static_cast<int>(n);
        } else if (arg == "--control-threads" && value(n) && n >= 0) {
            options.controlThreads = static_cast<int>(n);
        } else if (arg == "--churn" && value(n) && n > 0) {
            options.churn = n;
        } else if (arg == "--seed" && value(n)) {
            options.seed = static_cast<unsigned>(n);
        } else if (arg == "--media" && i + 1 < argc) {
            options.media = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: ry_soak [--ports N] [--paced N] [--seconds S] [--interval S] "
                         "[--control-threads N] [--control-ms MS] [--seed N] [--media DIR] "
                         "[--churn CYCLES]\n");
            return false;
        }
    }
    return true;
}

}  // namespace

// Exit codes: 0 for a pass, 1 for a failed run, 2 for bad arguments or a setup that did not work.
int main(int argc, char **argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);  // corrupt frames are the point: no decoder chatter
    // Must outlive the run, since the ports point into this vector. The empty check below also
    // keeps the modulo by its size valid.
    const std::vector<Stream> streams = loadStreams(options.media);
    if (streams.empty()) {
        std::fprintf(stderr, "soak: no stream could be read from %s\n", options.media.c_str());
        return 2;
    }
    return options.churn > 0 ? runChurn(options, streams) : runSoak(options, streams);
}
