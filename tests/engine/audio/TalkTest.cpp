// Talk capture on SDL's disk driver: a tone written to the capture input
// comes back through RyOpenTalk and the codec callback, and through the
// engine's own capture calls with its timestamps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "SoundHost.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

namespace rytest {
namespace {

using Clock = std::chrono::steady_clock;

// What the host's codec callback received.
struct Received {
    // The callbacks append while the test thread polls, so the vectors are touched under this
    // lock. It is not recursive: a caller that holds it must not call count() or waitFor().
    std::mutex mutex;
    // One entry per callback, pushed together with its arrival under one lock, so the same index
    // in both vectors means the same block.
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<Clock::time_point> arrivals;
    std::vector<uint32_t> stamps;  // engine calls only
    bool cleanFrames = true;

    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
    // Polls every 10 ms and counts once more at the end, so a block that came with the deadline
    // still counts. More than n blocks may be there on return, as the callback keeps running.
    bool waitFor(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto until = Clock::now() + timeout;
        while (count() < n && Clock::now() < until)
            sleepMs(10);
        return count() >= n;
    }
};

// The bytes are copied into the vector, so the checks made after the close do not depend on how
// long the frame's buffer lives. The integer argument is the Received pointer that was given to
// RySetCodecCallback.
void onCodecFrame(const void *codecFrame, intptr_t user) {
    auto *received = reinterpret_cast<Received *>(user);
    CodecFrame frame;
    std::memcpy(&frame, codecFrame, sizeof frame);
    const void *data = nullptr;
    // The pointer is read from the raw bytes at the field's offset, which assumes no alignment and
    // no type for the address the callback was handed.
    std::memcpy(&data, static_cast<const uint8_t *>(codecFrame) + offsetof(CodecFrame, data),
                sizeof data);
    std::lock_guard<std::mutex> lock(received->mutex);
    const auto *bytes = static_cast<const uint8_t *>(data);
    received->blocks.emplace_back(bytes, bytes + frame.dataLength);
    received->arrivals.push_back(Clock::now());
}

// Words not named here stay zero. A blockMs of 0 leaves the length to the library: the tone cases
// below pass none and expect 40 ms, or 128 ms for AAC.
TalkParams talkParams(uint32_t coder, uint32_t blockMs = 0) {
    TalkParams params;
    std::memset(&params, 0, sizeof params);
    params.word4 = coder;
    params.word8 = blockMs;
    return params;
}

struct TalkCase {
    const char *name;
    int coder;
    size_t blockBytes;  // 0: an ADTS frame of any length
    int blockMs;
};

class TalkTone : public ::testing::TestWithParam<TalkCase> {};

// One run per coder: the size of each block, the pace of their arrival, then the pitch of the
// decoded sound.
TEST_P(TalkTone, ComesBackAsBlocksOfTheTone) {
    const TalkCase &c = GetParam();
    DiskAudio disk;
    // Six seconds of tone outlast the 1.6 s awaited, so the input does not run dry during the
    // measurement.
    writeSamples(disk.input(), tone(440, 8000, 6.0));
    Received received;
    CodecContext context;
    std::memset(&context, 0, sizeof context);
    const TalkParams params = talkParams(static_cast<uint32_t>(c.coder));
    ASSERT_EQ(RyOpenTalk(&context, &params), 1);
    // The two calls report success differently: the open returns 1, the callback setter 0.
    ASSERT_EQ(
        RySetCodecCallback(&context, 0, 0, 0, &onCodecFrame, reinterpret_cast<intptr_t>(&received)),
        0);
    // 40 blocks of 40 ms, or 12 of AAC's 128 ms, as 12.5 is cut down to a whole number.
    const size_t wanted = static_cast<size_t>(1600 / c.blockMs);  // 1.6 s of sound
    const bool arrived = received.waitFor(wanted);
    // The close comes before the wait's result is asserted. A failed ASSERT leaves the function,
    // and an open talk would then go on calling into a destroyed Received.
    ASSERT_EQ(RyCloseTalk(&context), 1);
    ASSERT_TRUE(arrived);

    std::lock_guard<std::mutex> lock(received.mutex);
    for (const auto &block : received.blocks) {
        if (c.blockBytes != 0) {
            ASSERT_EQ(block.size(), c.blockBytes);
        } else {
            // Seven bytes is the shortest ADTS header, and the checks below index up to byte 5.
            ASSERT_GE(block.size(), 7u);
            ASSERT_EQ(block[0], 0xff);
            // The ADTS sync word is twelve set bits: the whole first byte and the upper half of
            // the second.
            ASSERT_EQ(block[1] & 0xf0, 0xf0);
            // The 13-bit frame length lies across three bytes: two bits, eight bits, three bits.
            // For 300 bytes they hold 0, 37 and 4, and 37 * 8 + 4 gives 300 again.
            const size_t length = ((block[3] & 0x03u) << 11) | (block[4] << 3) | (block[5] >> 5);
            ASSERT_EQ(length, block.size()) << "one whole ADTS frame per block";
        }
    }
    // Cadence: one block per block duration, on average over the run.
    const double spanMs = std::chrono::duration<double, std::milli>(received.arrivals.back() -
                                                                    received.arrivals.front())
                              .count();
    // n arrivals have n - 1 gaps between them. The wait above saw at least 12 blocks, so the
    // divisor is not zero.
    const double meanMs = spanMs / static_cast<double>(received.blocks.size() - 1);
    // 15 % allows 34 to 46 ms for a 40 ms block. Averaging over the run lets single late
    // deliveries pass.
    EXPECT_NEAR(meanMs, c.blockMs, c.blockMs * 0.15);
    const std::vector<int16_t> mono = decodeBlocks(c.coder, received.blocks, 8000);
    EXPECT_NEAR(frequencyOf(mono, 8000, 2000), 440.0, 2.0);
}

// At 8000 samples a second 40 ms is 320 samples: 320 bytes of G.711, 640 of 16-bit PCM, 160 of
// G.726 at four bits a sample. An AAC frame of 1024 samples lasts 128 ms.
INSTANTIATE_TEST_SUITE_P(Coders, TalkTone,
                         ::testing::Values(TalkCase{"G711A", RY_AUDIO_CODER_G711A, 320, 40},
                                           TalkCase{"G711U", RY_AUDIO_CODER_G711U, 320, 40},
                                           TalkCase{"PCM", RY_AUDIO_CODER_PCM, 640, 40},
                                           TalkCase{"G726", RY_AUDIO_CODER_G726, 160, 40},
                                           TalkCase{"AAC", RY_AUDIO_CODER_AAC, 0, 128}),
                         [](const auto &param) { return std::string(param.param.name); });

// The stamp is cut to 32 bits, the width monotonicMs() returns, so the two can be subtracted from
// each other.
void onBlock(intptr_t, const void *block, int32_t length, intptr_t stamp, void *user) {
    auto *received = static_cast<Received *>(user);
    const auto *bytes = static_cast<const uint8_t *>(block);
    std::lock_guard<std::mutex> lock(received->mutex);
    received->blocks.emplace_back(bytes, bytes + length);
    received->arrivals.push_back(Clock::now());
    received->stamps.push_back(static_cast<uint32_t>(stamp));
}

CaptureParams captureParams(uint32_t coder, uint32_t blockMs) {
    CaptureParams params;
    std::memset(&params, 0, sizeof params);
    params.word4 = coder;
    params.word8 = blockMs;
    return params;
}

// The cut to 32 bits wraps after about 49.7 days of milliseconds. Unsigned differences between two
// such values stay right across the wrap.
uint32_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Timestamps a block apart, but where the device's clock was set back into
// step with CLOCK_MONOTONIC: always increasing.
void expectCadence(const std::vector<uint32_t> &stamps, uint32_t blockMs) {
    size_t even = 0;
    for (size_t i = 1; i < stamps.size(); ++i) {
        // The signed difference keeps the order right across the wrap: 4 after 0xfffffff0 is 20 ms
        // later, not far earlier.
        EXPECT_GT(static_cast<int32_t>(stamps[i] - stamps[i - 1]), 0) << i;
        even += stamps[i] - stamps[i - 1] == blockMs ? 1 : 0;
    }
    // At least 80 % of the gaps must be exact: 41 stamps have 40 gaps, of which 32 must match. The
    // caller has to bring at least one stamp, since size() - 1 is unsigned.
    EXPECT_GE(even * 10, (stamps.size() - 1) * 8) << "most blocks a block apart";
}

// The engine's blocks carry the time of their first sample, a block apart;
// stop holds them back and start resumes.
TEST(CaptureCalls, BlocksCarryTheirFirstSampleTime) {
    DiskAudio disk;
    writeSamples(disk.input(), tone(440, 8000, 4.0));
    Received received;
    uint32_t capture = 0;
    const CaptureParams params = captureParams(RY_AUDIO_CODER_PCM, 20);
    ASSERT_EQ(RY_OpenCaptureSound2(&capture, &params), RY_OK);
    ASSERT_NE(capture, 0u);
    ASSERT_EQ(RY_SetAVDataCallBack(capture, &onBlock, &received), RY_OK);
    // Ten block lengths with the callback set but no start, long enough for a capture that ran
    // from its open to show itself.
    sleepMs(200);
    EXPECT_EQ(received.count(), 0u) << "nothing before the start";
    ASSERT_EQ(RY_StartCaptureSound(capture), RY_OK);
    ASSERT_TRUE(received.waitFor(25));
    ASSERT_EQ(RY_StopCaptureSound(capture), RY_OK);
    // Read after the stop has returned, so a block delivered later than this raises the count and
    // fails the comparison below.
    const size_t stopped = received.count();
    sleepMs(200);
    EXPECT_EQ(received.count(), stopped) << "nothing after the stop";
    // Started again: the blocks go on, timed anew.
    ASSERT_EQ(RY_StartCaptureSound(capture), RY_OK);
    ASSERT_TRUE(received.waitFor(stopped + 15));
    // Closed before the lock is taken. The close is expected to wait for a running callback, and
    // that callback needs this same mutex.
    ASSERT_EQ(RY_CloseCaptureSound(capture), RY_OK);

    std::lock_guard<std::mutex> lock(received.mutex);
    const uint32_t now = monotonicMs();
    // A stamp ahead of the clock fails too: the unsigned difference would wrap to a huge number.
    EXPECT_LT(now - received.stamps.back(), 1000u);
    // Index stopped is the first block after the restart and the one before it the last of the
    // first run. The 200 ms sleep lies between them.
    EXPECT_GT(received.stamps[stopped] - received.stamps[stopped - 1], 200u)
        << "the stop's pause shows";
    for (const auto &block : received.blocks)
        EXPECT_EQ(block.size(), 320u);
    // The pause is one uneven gap among at least 39, well within the fifth that expectCadence lets
    // through.
    expectCadence(received.stamps, 20);
}

TEST(CaptureCalls, OutOfRangeParametersOpenNothing) {
    DiskAudio disk;
    writeSamples(disk.input(), tone(440, 8000, 1.0));
    struct Case {
        const char *what;
        CaptureParams params;
    };
    // Starts from all-zero parameters, which the handle test below opens with success, so a
    // refusal comes from the change each case makes.
    auto with = [](auto change) {
        CaptureParams p = captureParams(0, 0);
        change(p);
        return p;
    };
    // Nine is just under the 10 ms block that the tests below open. The PCM cases set the coder
    // themselves, because with word4 left at zero the G.711 limits would be the ones met.
    const Case cases[] = {
        {"unknown coder", with([](CaptureParams &p) { p.word4 = 9; })},
        {"block too short", with([](CaptureParams &p) { p.word8 = 9; })},
        {"block too long", with([](CaptureParams &p) { p.word8 = 1001; })},
        {"G.711 at 16 kHz", with([](CaptureParams &p) { p.word0 = 16000; })},
        {"G.711 in stereo", with([](CaptureParams &p) { p.field12 = 2; })},
        {"PCM of 8 bits", with([](CaptureParams &p) {
             p.word4 = RY_AUDIO_CODER_PCM;
             p.field14 = 8;
         })},
        {"PCM at 96 kHz", with([](CaptureParams &p) {
             p.word4 = RY_AUDIO_CODER_PCM;
             p.word0 = 96000;
         })},
        {"PCM in 3 channels", with([](CaptureParams &p) {
             p.word4 = RY_AUDIO_CODER_PCM;
             p.field12 = 3;
         })},
        {"block of part samples", with([](CaptureParams &p) {
             // 15 ms at 44100 Hz is 661.5 samples, which no block can hold.
             p.word4 = RY_AUDIO_CODER_PCM;
             p.word0 = 44100;
             p.word8 = 15;
         })},
        {"AAC bit rate", with([](CaptureParams &p) {
             p.word4 = RY_AUDIO_CODER_AAC;
             p.word16 = 1000;
         })},
        {"word 20", with([](CaptureParams &p) { p.zero20 = 1; })},
    };
    for (const Case &c : cases) {
        uint32_t capture = 0;
        EXPECT_EQ(RY_OpenCaptureSound2(&capture, &c.params), RY_E_CAPTURE_PARAMS) << c.what;
        // The handle variable must keep its zero, so a caller cannot mistake a refused open for a
        // capture.
        EXPECT_EQ(capture, 0u) << c.what;
    }
    uint32_t capture = 0;
    // The parameters passed here are bad as well, so this also pins the order: the null pointer is
    // reported ahead of them.
    EXPECT_EQ(RY_OpenCaptureSound2(nullptr, &cases[0].params), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_OpenCaptureSound2(&capture, nullptr), RY_E_BAD_ARGUMENT);
    // Through the display library the open fails and the context stays empty.
    CodecContext context;
    std::memset(&context, 0, sizeof context);
    const TalkParams bad = talkParams(9);
    EXPECT_EQ(RyOpenTalk(&context, &bad), -1);
    EXPECT_EQ(context.object, nullptr);
}

TEST(CaptureCalls, NoCaptureInputIsNoDevice) {
    DiskAudio disk;  // its input file is never written
    uint32_t capture = 0;
    const CaptureParams params = captureParams(0, 0);
    EXPECT_EQ(RY_OpenCaptureSound2(&capture, &params), RY_E_NO_SOUND_DEVICE);
    EXPECT_EQ(capture, 0u);
}

TEST(CaptureCalls, StaleAndForeignHandlesAreRefused) {
    DiskAudio disk;
    writeSamples(disk.input(), tone(440, 8000, 1.0));
    uint32_t capture = 0;
    const CaptureParams params = captureParams(0, 0);
    ASSERT_EQ(RY_OpenCaptureSound2(&capture, &params), RY_OK);
    uint32_t again = 0;
    ASSERT_EQ(RY_OpenCaptureSound2(&again, &params), RY_OK);
    ASSERT_NE(again, capture);
    MediaInfo info;
    std::memset(&info, 0, sizeof info);
    info.videoCoder = RY_CODER_H264;
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
    // One capture is closed while another stays open, so the stale handle is looked up while a
    // live one of the same kind exists.
    ASSERT_EQ(RY_CloseCaptureSound(capture), RY_OK);
    // The closed handle, a stream's port, zero, and two forgeries of the live handle: one with bit
    // 16 flipped, one with its top four bits replaced by 1.
    for (uint32_t handle :
         {capture, port, 0u, again ^ (1u << 16), (again & 0x0fffffffu) | (1u << 28)}) {
        EXPECT_EQ(RY_SetAVDataCallBack(handle, &onBlock, nullptr), RY_E_BAD_HANDLE)
            << std::hex << handle;
        EXPECT_EQ(RY_StartCaptureSound(handle), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_StopCaptureSound(handle), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_CloseCaptureSound(handle), RY_E_BAD_HANDLE);
    }
    // A capture handle is no port.
    const uint8_t data[8] = {};
    EXPECT_EQ(RY_OpenSound(again), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseSound(again), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_InputData(again, data, 8, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseStream(again), RY_E_BAD_HANDLE);
    // The live capture and the port still close normally, so none of the refused calls above took
    // them down.
    EXPECT_EQ(RY_CloseCaptureSound(again), RY_OK);
    EXPECT_EQ(RY_CloseStream(port), RY_OK);
}

// The bridge's state while blocks flow and a close comes from elsewhere.
struct Flow {
    // Atomics, because the callback, the closing thread and the test thread all use them without a
    // lock.
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<int> afterClose{0};
    std::atomic<bool> closed{false};
    std::atomic<int> blockMs{0};
};

void onFlowBlock(intptr_t, const void *, int32_t, intptr_t, void *user) {
    auto *flow = static_cast<Flow *>(user);
    // Raised first and lowered last, so a zero seen after the close means that no call is anywhere
    // between the two.
    flow->inside.fetch_add(1);
    if (flow->closed.load())
        flow->afterClose.fetch_add(1);
    flow->calls.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(flow->blockMs.load()));
    flow->inside.fetch_sub(1);
}

TEST(CaptureCalls, CloseFromAnotherThreadEndsTheBlocks) {
    DiskAudio disk;
    writeSamples(disk.input(), tone(440, 8000, 2.0));
    for (int round = 0; round < 5; ++round) {
        Flow flow;
        flow.blockMs = 3;  // a bridge that takes a while, so the close meets one running
        uint32_t capture = 0;
        const CaptureParams params = captureParams(RY_AUDIO_CODER_G711U, 10);
        ASSERT_EQ(RY_OpenCaptureSound2(&capture, &params), RY_OK);
        ASSERT_EQ(RY_SetAVDataCallBack(capture, &onFlowBlock, &flow), RY_OK);
        ASSERT_EQ(RY_StartCaptureSound(capture), RY_OK);
        // The rounds close after at least 3, 4, 5, 6 and 7 calls, so the close does not meet the
        // same moment each time.
        while (flow.calls.load() < 3 + round)
            sleepMs(1);
        int32_t status = -99;
        std::thread closer([&] {
            status = RY_CloseCaptureSound(capture);
            EXPECT_EQ(flow.inside.load(), 0) << "a bridge call still ran after the close";
            // Set only once the close has returned: a call that finds it true began too late and
            // is counted in afterClose.
            flow.closed = true;
        });
        closer.join();
        EXPECT_EQ(status, RY_OK);
        // Six block lengths, time enough for a stray block to arrive while flow still exists.
        sleepMs(60);
        EXPECT_EQ(flow.afterClose.load(), 0);
    }
}

// RyCloseTalk from inside the codec callback: the close returns 1 and no
// block follows.
struct SelfClose {
    CodecContext context;
    std::atomic<int> calls{0};
    std::atomic<int> status{0};
};

void onCodecFrameClosing(const void *, intptr_t user) {
    auto *self = reinterpret_cast<SelfClose *>(user);
    // fetch_add returns the count before the call, so the third call closes. The test therefore
    // expects exactly three calls in the end.
    if (self->calls.fetch_add(1) == 2)
        self->status = RyCloseTalk(&self->context);
}

TEST(CaptureCalls, CloseFromInsideTheCallback) {
    DiskAudio disk;
    writeSamples(disk.input(), tone(440, 8000, 2.0));
    SelfClose self;
    // Only the context is cleared bytewise; the atomics beside it have their own initial values.
    std::memset(&self.context, 0, sizeof self.context);
    const TalkParams params = talkParams(RY_AUDIO_CODER_G711A, 10);
    ASSERT_EQ(RyOpenTalk(&self.context, &params), 1);
    ASSERT_EQ(RySetCodecCallback(&self.context, 0, 0, 0, &onCodecFrameClosing,
                                 reinterpret_cast<intptr_t>(&self)),
              0);
    // Waits up to 3 s. Status starts at 0 and takes the close's return value, so leaving zero is
    // the signal that the close came back.
    for (int i = 0; i < 300 && self.status.load() == 0; ++i)
        sleepMs(10);
    EXPECT_EQ(self.status.load(), 1);
    sleepMs(100);
    EXPECT_EQ(self.calls.load(), 3);
    EXPECT_EQ(self.context.object, nullptr);
}

// A bridge that blocks for a second: the blocks after it wait in order and
// none is lost (a second is within the queue's bound).
TEST(CaptureCalls, BlockingBridgeKeepsOrderAndBlocks) {
    DiskAudio disk;
    writeSamples(disk.input(), tone(440, 8000, 4.0));
    struct Slow {
        Received received;
        std::atomic<bool> blocked{false};
    } slow;
    auto bridge = [](intptr_t first, const void *block, int32_t length, intptr_t stamp,
                     void *user) {
        auto *s = static_cast<Slow *>(user);
        // exchange returns the old value, so just the first call finds false and sleeps.
        if (!s->blocked.exchange(true))
            std::this_thread::sleep_for(std::chrono::seconds(1));
        onBlock(first, block, length, stamp, &s->received);
    };
    uint32_t capture = 0;
    const CaptureParams params = captureParams(RY_AUDIO_CODER_G711A, 20);
    ASSERT_EQ(RY_OpenCaptureSound2(&capture, &params), RY_OK);
    ASSERT_EQ(RY_SetAVDataCallBack(capture, bridge, &slow), RY_OK);
    const auto started = Clock::now();
    ASSERT_EQ(RY_StartCaptureSound(capture), RY_OK);
    // One second blocked and 0.8 s to catch up: about 50 blocks of 20 ms pile up behind the first
    // call and have to be delivered before the close.
    sleepMs(1800);
    ASSERT_EQ(RY_CloseCaptureSound(capture), RY_OK);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::lock_guard<std::mutex> lock(slow.received.mutex);
    const auto &stamps = slow.received.stamps;
    ASSERT_GT(stamps.size(), 40u);
    // 50 blocks a second less a fifth for start-up and scheduling: 1.8 s asks for more than 72.
    EXPECT_GT(static_cast<double>(stamps.size()), seconds * 50 * 0.8) << "blocks were lost";
    // The stamps tell when the sound was captured, not when it was delivered, so the blocked
    // second must leave no gap in them.
    expectCadence(stamps, 20);
}

}  // namespace
}  // namespace rytest
