// Handles, callbacks and many ports: what must hold whatever the host does
// with a port, from whichever thread.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PortProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vizt {
namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT returns no value and so cannot stand in a
// function that returns one. After a refused open the caller gets 0 unless the open wrote
// something else.
uint32_t openPort(uint16_t coder = 96) {
    const MediaInfo info = streamInfo(coder);
    uint32_t port = 0;
    EXPECT_EQ(RY_OpenStream(&info, &port), RY_OK);
    return port;
}

// Rises by 40 a frame, so frame 0 has 5000 and frame 3 has 5120. Tests use it to tell which fed
// unit a picture came from.
uint32_t timestampOf(size_t frame) { return 5000u + static_cast<uint32_t>(frame) * 40u; }

// Every call that takes a stream port, with harmless arguments.
std::vector<std::pair<const char *, std::function<int32_t(uint32_t)>>> portCalls() {
    // Static, so that the lambdas need no capture and the pointers stay good after this function
    // returned. GetPictureSize writes into the shared size, so run the calls from one thread at a
    // time.
    static const MediaInfo info = streamInfo(96);
    static const uint8_t data[16] = {0, 0, 0, 1, 0x67};
    static const float five[5] = {};
    static int32_t size[2];
    static const char *path = "/tmp/never-written.png";
    return {
        {"SetStreamInfo", [](uint32_t p) { return RY_SetStreamInfo(p, &info); }},
        {"InputData", [](uint32_t p) { return RY_InputData(p, data, 16, &info); }},
        {"Play2", [](uint32_t p) { return RY_Play2(p, 0, 0); }},
        {"Stop", [](uint32_t p) { return RY_Stop(p); }},
        {"Pause", [](uint32_t p) { return RY_Pause(p, 1); }},
        {"SetSpeed", [](uint32_t p) { return RY_SetSpeed(p, 1); }},
        {"ResetVideoBuffer", [](uint32_t p) { return RY_ResetVideoBuffer(p); }},
        {"OneByOne", [](uint32_t p) { return RY_OneByOne(p); }},
        {"GetPictureSize", [](uint32_t p) { return RY_GetPictureSize(p, &size[0], &size[1]); }},
        {"ShowRect", [](uint32_t p) { return RY_ShowRect(p, nullptr); }},
        {"Refresh", [](uint32_t p) { return RY_Refresh(p); }},
        {"SetWindowMode", [](uint32_t p) { return RY_SetWindowMode(p, 1); }},
        {"SetLookAtParam", [](uint32_t p) { return RY_SetLookAtParam(p, 0, five); }},
        {"PaintShape", [](uint32_t p) { return RY_PaintShape(p, 0, 0); }},
        {"PaintClean", [](uint32_t p) { return RY_PaintClean(p); }},
        {"OpenSound", [](uint32_t p) { return RY_OpenSound(p); }},
        {"CloseSound", [](uint32_t p) { return RY_CloseSound(p); }},
        {"StartRecord", [](uint32_t p) { return RY_StartRecord(p, data, 0); }},
        {"StopRecord", [](uint32_t p) { return RY_StopRecord(p); }},
        {"Snapshot",
         [](uint32_t p) { return RY_Snapshot(p, reinterpret_cast<intptr_t>(path), 0); }},
        {"SetMSGCallBack", [](uint32_t p) { return RY_SetMSGCallBack(p, nullptr, nullptr); }},
        {"SetDrawCallBack", [](uint32_t p) { return RY_SetDrawCallBack(p, nullptr, nullptr); }},
        {"SetDecodeCallBack", [](uint32_t p) { return RY_SetDecodeCallBack(p, nullptr, nullptr); }},
        {"CloseStream", [](uint32_t p) { return RY_CloseStream(p); }},
    };
}

TEST(Handles, ClosedMadeUpAndForeignHandlesAreRefused) {
    const uint32_t port = openPort();
    ASSERT_NE(port, 0u);
    const uint32_t other = openPort();
    ASSERT_NE(other, port);
    ASSERT_EQ(RY_CloseStream(port), RY_OK);
    const uint32_t reused = openPort();  // must not revive the closed handle
    // The forged values each change one part of an open handle. If other were 0x10020001, they
    // would be 0x10030001, 0x20020001 and 0x1002fff0.
    const uint32_t bad[] = {port,
                            0u,
                            0xffffffffu,
                            other ^ (1u << 16),                  // another generation
                            (other & 0x0fffffffu) | (2u << 28),  // another kind
                            (other & 0xffff0000u) | 0xfff0u};    // a slot beyond the table
    // 24 calls on six handles make 144 refusals. Some calls also pass null pointers or a zero
    // length, and the bad handle must still decide the status.
    for (uint32_t handle : bad) {
        for (const auto &[name, call] : portCalls()) {
            EXPECT_EQ(call(handle), RY_E_BAD_HANDLE) << name << " " << std::hex << handle;
        }
    }
    // A stream port is no handle of the other kinds.
    const uint8_t data[4] = {};
    const MediaInfo info = streamInfo(96);
    // other is still open, so these refusals must come from its kind. That its own close succeeds
    // further down shows that none of the refused calls closed it.
    EXPECT_EQ(RY_CloseRecFile(other), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_InputRecordData(other, data, 4, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseStreamRecord(other), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_SetAVDataCallBack(other, nullptr, nullptr), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_StartCaptureSound(other), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_StopCaptureSound(other), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseCaptureSound(other), RY_E_BAD_HANDLE);
    uint32_t handle = 0;
    EXPECT_EQ(RY_OpenRecFile("/nonexistent/a.rec", &handle), RY_E_FILE_NOT_FOUND);
    EXPECT_EQ(RY_OpenRecFile(nullptr, &handle), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_SnapshotFromFile(nullptr, "/tmp/a.png", 0, 0, 0), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_OpenCaptureSound2(nullptr, data), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_CloseStream(other), RY_OK);
    EXPECT_EQ(RY_CloseStream(reused), RY_OK);
    EXPECT_EQ(RY_CloseStream(reused), RY_E_BAD_HANDLE);
}

// State for callbacks that call back into the engine.
struct Reentry {
    // port and snapshot are plain because they are set before the callbacks are registered and
    // just read afterwards; the atomics are written by callbacks while the test polls.
    uint32_t port = 0;
    std::string snapshot;
    std::atomic<int> pictures{0};
    std::atomic<int> sizeStatus{-1};
    std::atomic<int> snapshotStatus{-1};
    std::atomic<int> messages{0};
};

// Calls into the very port that is delivering the picture. If the engine held a lock these calls
// need, they would hang here and the test's wait would time out.
void reenteringDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                      void *user) {
    auto *r = static_cast<Reentry *>(user);
    int32_t width = 0;
    int32_t height = 0;
    r->sizeStatus = RY_GetPictureSize(r->port, &width, &height);
    r->snapshotStatus = RY_Snapshot(r->port, reinterpret_cast<intptr_t>(r->snapshot.c_str()), 0);
    RY_Refresh(r->port);
    RY_SetSpeed(r->port, 0);
    RY_SetDecodeCallBack(r->port, &reenteringDecode, user);  // replaced from inside itself
    // Counted last, so that once the test reads 10, the statuses of the tenth picture are already
    // stored.
    ++r->pictures;
}

void reenteringMessage(intptr_t, int32_t, intptr_t, void *user) {
    auto *r = static_cast<Reentry *>(user);
    RY_SetMSGCallBack(r->port, &reenteringMessage, user);
    RY_Pause(r->port, 0);
    ++r->messages;
}

TEST(Callbacks, EngineCallsFromInsideACallbackWork) {  // closing: CloseFromCallbackTest
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    Reentry reentry;
    reentry.port = openPort();
    const TempDir dir;
    reentry.snapshot = dir.file("inside.png");
    ASSERT_EQ(RY_SetDecodeCallBack(reentry.port, &reenteringDecode, &reentry), RY_OK);
    ASSERT_EQ(RY_SetMSGCallBack(reentry.port, &reenteringMessage, &reentry), RY_OK);
    ASSERT_EQ(RY_Play2(reentry.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(feed(reentry.port, stream[i], timestampOf(i)), RY_OK);
    }
    // Ten units were fed, so ten pictures are due. A callback that never returned would keep the
    // count lower and fail here after waitUntil's 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return reentry.pictures == 10 && reentry.messages > 0; }));
    EXPECT_EQ(reentry.sizeStatus, RY_OK);
    EXPECT_EQ(reentry.snapshotStatus, RY_OK);
    // Closed while reentry is still in scope, since the callbacks hold a pointer to it.
    EXPECT_EQ(RY_CloseStream(reentry.port), RY_OK);
    std::remove(reentry.snapshot.c_str());
}

struct CloseWatch {
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
};

// A call that finds closed set was still running, or began, after the close returned. The total in
// calls lets the test choose how far delivery has got before it closes.
void watchDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                 void *user) {
    auto *w = static_cast<CloseWatch *>(user);
    ++w->calls;
    if (w->closed) {
        ++w->late;
    }
}

// Shares the decode tally, so a late draw is caught like a late decode.
void watchDraw(intptr_t, intptr_t, void *user) { watchDecode(0, 0, 0, 0, 0, 0, nullptr, user); }

TEST(Callbacks, NoneRunsAfterCloseReturned) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    // Each round closes at another point: after 0, 5, 10, 15 and then 20 callbacks, under play
    // modes 0, 1, 2, 0 and 1.
    for (int round = 0; round < 5; ++round) {
        CloseWatch watch;
        const uint32_t port = openPort();
        RY_SetDecodeCallBack(port, &watchDecode, &watch);
        RY_SetDrawCallBack(port, &watchDraw, &watch);
        RY_Play2(port, 0, round % 3);
        for (size_t i = 0; i < stream.size(); ++i) {
            feed(port, stream[i], timestampOf(i));
        }
        waitUntil([&] { return watch.calls >= round * 5; });
        ASSERT_EQ(RY_CloseStream(port), RY_OK);
        // Set after the close returned and not before, or a callback the close was still waiting
        // for would count as late.
        watch.closed = true;
        // Gives a stray callback time to arrive while watch still exists.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(watch.late, 0) << round;
    }
}

// Two bridges, each expecting its own user value: a pair torn by a
// replacement would show up as a mismatch.
struct Tagged {
    // Has no initial value, so it must be set before the bridge is registered.
    int tag;
    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
};

// Belongs with the object tagged 1. Given the other one it would read 2 and add a mismatch there,
// which is why the test sums both objects.
void decodeA(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *, void *u) {
    auto *t = static_cast<Tagged *>(u);
    t->mismatches += t->tag == 1 ? 0 : 1;
    ++t->calls;
}
void decodeB(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *, void *u) {
    auto *t = static_cast<Tagged *>(u);
    t->mismatches += t->tag == 2 ? 0 : 1;
    ++t->calls;
}

TEST(Callbacks, ReplacedWhileDeliveringAlwaysAsAPair) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    Tagged a;
    a.tag = 1;
    Tagged b;
    b.tag = 2;
    const uint32_t port = openPort();
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    std::atomic<bool> done{false};
    // Replaces function and user value without pause while the main thread feeds, so that
    // replacements can fall in the middle of deliveries.
    std::thread swapper([&] {
        bool useA = true;
        while (!done) {
            if (useA) {
                RY_SetDecodeCallBack(port, &decodeA, &a);
            } else {
                RY_SetDecodeCallBack(port, &decodeB, &b);
            }
            useA = !useA;
        }
    });
    for (size_t i = 0; i < stream.size(); ++i) {
        ASSERT_EQ(feed(port, stream[i], timestampOf(i)), RY_OK);
    }
    // Pictures delivered before the swapper's first registration reach neither bridge, so the test
    // asks for 20 calls in total and not for one per unit.
    EXPECT_TRUE(waitUntil([&] { return a.calls + b.calls >= 20; }));
    // The swapper is stopped and joined before the close, so that it does not set a bridge on a
    // closed port.
    done = true;
    swapper.join();
    EXPECT_EQ(RY_CloseStream(port), RY_OK);
    EXPECT_EQ(a.mismatches + b.mismatches, 0);
}

TEST(ManyPorts, SixteenPortsFedFromSixteenThreads) {
    const MediaSpec specs[] = {encoderDefaults(96, 320, 240, 30, 10),
                               encoderDefaults(150, 320, 240, 30, 10)};
    for (const MediaSpec &spec : specs) {
        testStream(spec);  // made before the threads start
    }
    constexpr int kPorts = 16;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kPorts; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const MediaSpec &spec = specs[t % 2];
            const auto &stream = testStream(spec);
            const uint16_t coder = static_cast<uint16_t>(spec.coder);
            // Declared outside the port's lifetime: the port is closed before the probe is
            // destroyed, as attach requires.
            PortProbe probe;
            const MediaInfo info = streamInfo(coder);
            uint32_t port = 0;
            // A thread that fails just does not count itself; the total then stays below 16 and
            // the check after the joins fails.
            if (RY_OpenStream(&info, &port) != RY_OK) {
                return;
            }
            probe.attach(port);
            RY_Play2(port, 0, RY_PLAY_LOW_LATENCY);
            bool fed = true;
            for (size_t i = 0; i < stream.size(); ++i) {
                // Gives each port a range of its own: port 3, frame 2 has 300000 + 5080 = 305080.
                // Ranges would meet only at 2500 units a stream, so a picture delivered to the
                // wrong port shows as a wrong timestamp.
                const uint32_t ts = static_cast<uint32_t>(t * 100000) + timestampOf(i);
                int32_t status = RY_E_BUSY;
                // A busy queue is waited out, never lost.
                probe.waitFor([&] {
                    // The condition itself does the feeding. The first answer other than busy ends
                    // the wait, so a unit is not fed again once accepted; if time runs out, status
                    // is still RY_E_BUSY and fed turns false.
                    status = feed(port, stream[i], ts, coder);
                    return status != RY_E_BUSY;
                });
                fed = fed && status == RY_OK;
            }
            const bool all = probe.waitPictures(stream.size());
            RY_CloseStream(port);
            const auto pictures = probe.decoded();
            // The sizes must match exactly, so a surplus picture fails just as a lost one does.
            bool ordered = fed && all && pictures.size() == stream.size();
            for (size_t i = 0; ordered && i < pictures.size(); ++i) {
                ordered = pictures[i].timestamp ==
                          static_cast<intptr_t>(static_cast<uint32_t>(t * 100000) + timestampOf(i));
            }
            good += ordered ? 1 : 0;
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, kPorts);
}

// Reads Linux's account of the process word by word: "Threads: 7" yields the key and then 7.
// Without that line or the file the result is -1.
int processThreads() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            int count = 0;
            status >> count;
            return count;
        }
    }
    return -1;
}

// A wall opens many ports before their cameras send: those cost no thread
// until they play, and what is fed before the play is shown after it.
TEST(ManyPorts, OpenedPortsStartTheirThreadsWhenTheyPlay) {
    const MediaSpec spec =
        encoderDefaults(96, 320, 240, 8, 8);  // one group: a port that waits keeps one
    const auto &stream = testStream(spec);
    // Taken after the stream was made and before the first port is opened, so that encoding does
    // not disturb the comparison.
    const int before = processThreads();
    std::vector<uint32_t> ports;
    for (int i = 0; i < 32; ++i) {
        ports.push_back(openPort());
    }
    EXPECT_EQ(processThreads(), before) << "opened ports started threads";

    PortProbe probe;
    probe.attach(ports[0]);
    for (size_t i = 0; i < stream.size(); ++i) {
        ASSERT_EQ(feed(ports[0], stream[i], timestampOf(i)), RY_OK) << "frame " << i;
    }
    EXPECT_EQ(processThreads(), before) << "fed, not played";
    ASSERT_EQ(RY_Play2(ports[0], 0, RY_PLAY_LOW_LATENCY), RY_OK);
    // A lower bound: playing one port must add at least two threads, while the other 31 stay idle.
    EXPECT_GE(processThreads(), before + 2);
    ASSERT_TRUE(probe.waitPictures(stream.size()));
    const auto pictures = probe.decoded();
    // Delivery must begin with the first unit fed before the play and keep the order: picture 0
    // has 5000, picture 7 has 5280.
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].timestamp, static_cast<intptr_t>(timestampOf(i)));
    }
    for (uint32_t port : ports) {
        EXPECT_EQ(RY_CloseStream(port), RY_OK);
    }
}

// Width and height of an image file as libavcodec's image decoders read it.
std::pair<int, int> imageSize(const std::string &path, AVCodecID codec) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    // Stays 0 by 0 when the file is missing, empty or not decodable by this codec, so a comparison
    // with the real size fails without a separate error path.
    std::pair<int, int> size{0, 0};
    if (bytes.empty()) {
        return size;
    }
    AVCodecContext *context = avcodec_alloc_context3(avcodec_find_decoder(codec));
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (avcodec_open2(context, avcodec_find_decoder(codec), nullptr) == 0 &&
        av_new_packet(packet, static_cast<int>(bytes.size())) == 0) {
        // Copied into the packet's own buffer, because av_new_packet adds the padding that
        // libavcodec's decoders may read past the data.
        std::copy(bytes.begin(), bytes.end(), packet->data);
        if (avcodec_send_packet(context, packet) == 0 &&
            avcodec_receive_frame(context, frame) == 0) {
            size = {frame->width, frame->height};
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return size;
}

TEST(Snapshot, WritesTheLastPictureByExtension) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    PortProbe probe;
    const uint32_t port = openPort();
    probe.attach(port);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(feed(port, stream[i], timestampOf(i)), RY_OK);
    }
    // A snapshot needs a decoded picture, so the test waits for the three before it asks for one.
    ASSERT_TRUE(probe.waitPictures(3));
    const TempDir tempDir;
    const std::string dir = tempDir.path();
    // Pairs each extension with the decoder that must be able to read the result; JPEG files go
    // through the MJPEG decoder.
    const struct {
        const char *name;
        AVCodecID codec;
    } images[] = {
        {"/a.png", AV_CODEC_ID_PNG}, {"/b.jpg", AV_CODEC_ID_MJPEG}, {"/c.bmp", AV_CODEC_ID_BMP}};
    for (const auto &image : images) {
        const std::string path = dir + image.name;
        ASSERT_EQ(RY_Snapshot(port, reinterpret_cast<intptr_t>(path.c_str()), 0), RY_OK) << path;
        // Checks format and size at once: PNG data under the .jpg name would not decode as MJPEG
        // and would give 0 by 0.
        EXPECT_EQ(imageSize(path, image.codec), std::make_pair(320, 240)) << path;
        std::remove(path.c_str());
    }
    const std::string unknown = dir + "/d.tiff";
    EXPECT_EQ(RY_Snapshot(port, reinterpret_cast<intptr_t>(unknown.c_str()), 0), RY_E_IMAGE_FORMAT);
    const std::string unwritable = dir + "/no/such/folder/e.png";
    // The extension is a supported one here, so the missing folder is what fails, and the status
    // differs from that of an unknown format.
    EXPECT_EQ(RY_Snapshot(port, reinterpret_cast<intptr_t>(unwritable.c_str()), 0), RY_E_IO);
    EXPECT_EQ(RY_CloseStream(port), RY_OK);
    // remove() takes a directory only when it is empty, which is why each image was deleted as
    // soon as it was checked.
    std::remove(dir.c_str());
}

}  // namespace
}  // namespace vizt
