// Closing displays from inside the host's callbacks, the reopen on a coder
// change made from a callback, and one context fed from two threads: every
// player stream ends, nothing is used after it was freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "RYDisplay.h"
#include "TestMedia.h"
#include "support/ThreadCount.h"

namespace rytest {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kHostFirstPicture = 25;

MediaSpec spec(int coder) {
    MediaSpec s;
    s.coder = coder;
    s.frames = 10;
    s.gop = 10;
    return s;
}

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

enum class Kind { Message, Position, Draw };

// One host context whose callbacks count themselves; the chosen kind closes
// `closes` (its own context unless set) the first time it runs.
struct Host {
    CodecContext context{};
    Kind kind = Kind::Message;
    CodecContext *closes = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> callsWhenClosed{-1};
    std::atomic<int> closeResult{0};
    std::atomic<bool> closing{false};

    void inside(Kind here) {
        ++calls;
        if (here == kind && !closing.exchange(true)) {
            CodecContext *target = closes != nullptr ? closes : &context;
            closeResult = RyCloseCodecObject(target);
            callsWhenClosed = calls.load();
        }
    }
    static void onMessage(int32_t code, const void *, intptr_t user) {
        if (code == kHostFirstPicture)
            reinterpret_cast<Host *>(user)->inside(Kind::Message);
    }
    static void onPosition(const void *, intptr_t user) {
        reinterpret_cast<Host *>(user)->inside(Kind::Position);
    }
    static void onDraw(intptr_t, intptr_t user) {
        reinterpret_cast<Host *>(user)->inside(Kind::Draw);
    }

    void open(int coder = RY_CODER_H264) {
        context = liveStreamContext(spec(coder));
        ASSERT_EQ(RyOpenCodecObject(&context), 1);
        const auto self = reinterpret_cast<intptr_t>(this);
        ASSERT_EQ(RySetPlayerMessageCallback(&context, &Host::onMessage, self), 0);
        ASSERT_EQ(RySetPlayerPositionCallback(&context, &Host::onPosition, self), 0);
        ASSERT_EQ(RySetVideoDrawCallback(&context, &Host::onDraw, self), 0);
    }
    // The frames go in before the play, so that no call on the context runs
    // while a callback closes it.
    void feedAndPlay(int coder = RY_CODER_H264) {
        const MediaSpec s = spec(coder);
        const auto &frames = testStream(s);
        for (size_t i = 0; i < frames.size(); ++i) {
            const FrameHeader header =
                frameHeader(frames[i], s, timestampOf(s, static_cast<int>(i)));
            ASSERT_EQ(RyInputData(&context, &header), 0) << i;
        }
        PlayRecord record{};
        ASSERT_EQ(RyStartPlay(&context, &record), 0);
    }
};

// The threads that run once a close was made from a callback: the engine's
// reaper, and a sanitizer's own. Counted after one such close, so that each
// test can see every player thread end.
size_t settledThreads() {
    static const size_t settled = [] {
        testStream(spec(RY_CODER_H264));
        testStream(spec(RY_CODER_H265));
        Host host;
        host.open();
        host.feedAndPlay();
        waitFor([&] { return host.callsWhenClosed >= 0; });
        std::this_thread::sleep_for(200ms);
        return threadCount();
    }();
    return settled;
}

class OwnCallback : public ::testing::TestWithParam<Kind> {};

TEST_P(OwnCallback, ClosesTheDisplayWhichGetsNoFurtherCallback) {
    const size_t before = settledThreads();
    Host host;
    host.kind = GetParam();
    host.open();
    host.feedAndPlay();
    ASSERT_TRUE(waitFor([&] { return host.callsWhenClosed >= 0; }));
    EXPECT_EQ(host.closeResult, 1);
    EXPECT_EQ(host.context.object, nullptr);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(host.calls, host.callsWhenClosed);
    EXPECT_TRUE(threadsSettleAt(before));
}

INSTANTIATE_TEST_SUITE_P(Callbacks, OwnCallback,
                         ::testing::Values(Kind::Message, Kind::Position, Kind::Draw));

// Two displays whose message callbacks, both running, close each other's
// display: each display is released while its own callback still runs (and
// its message bridge still holds the display's RecordParams copy), so only
// the last callback out may free it.
struct Crossing {
    Host hosts[2];
    std::atomic<int> inside{0};
};

Crossing *g_crossing = nullptr;

void crossMessage(int32_t code, const void *, intptr_t user) {
    if (code != kHostFirstPicture)
        return;
    const int self = static_cast<int>(user);
    Host &me = g_crossing->hosts[self];
    if (me.closing.exchange(true))
        return;
    ++g_crossing->inside;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (g_crossing->inside < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    me.closeResult = RyCloseCodecObject(&g_crossing->hosts[1 - self].context);
    std::this_thread::sleep_for(20ms);  // our own display was released meanwhile
    me.callsWhenClosed = 1;
}

TEST(OtherCallback, TwoDisplaysClosingEachOtherAreBothFreed) {
    const size_t before = settledThreads();
    for (int round = 0; round < 3; ++round) {
        Crossing crossing;
        g_crossing = &crossing;
        for (int i = 0; i < 2; ++i) {
            crossing.hosts[i].open();
            ASSERT_EQ(RySetPlayerMessageCallback(&crossing.hosts[i].context, &crossMessage, i), 0);
        }
        for (Host &host : crossing.hosts)
            host.feedAndPlay();
        ASSERT_TRUE(waitFor([&] {
            return crossing.hosts[0].callsWhenClosed == 1 && crossing.hosts[1].callsWhenClosed == 1;
        })) << round;
        for (Host &host : crossing.hosts) {
            EXPECT_EQ(host.closeResult, 1);
            EXPECT_EQ(host.context.object, nullptr);
        }
        // Let the callbacks return before their records go.
        EXPECT_TRUE(threadsSettleAt(before)) << round;
    }
}

// The position callback feeds a frame of the other coder: the display
// reopens its player stream from inside the old stream's callback.
struct Reopener {
    Host host;
    std::vector<uint8_t> h265Key;
    std::atomic<int> fed{-100};
};

Reopener *g_reopener = nullptr;

void reopenPosition(const void *, intptr_t) {
    Reopener &r = *g_reopener;
    if (r.host.closing.exchange(true))
        return;
    MediaFrame frame;
    frame.data = r.h265Key;
    frame.keyFrame = true;
    const FrameHeader header = frameHeader(frame, spec(RY_CODER_H265), 123456);
    r.fed = RyInputData(&r.host.context, &header);
}

TEST(OwnCallbackReopen, CoderChangeFromInsideACallbackEndsTheOldStream) {
    const size_t before = settledThreads();
    const auto &h265 = testStream(spec(RY_CODER_H265));
    Reopener r;
    r.h265Key = h265.front().data;
    g_reopener = &r;
    r.host.open();
    ASSERT_EQ(RySetPlayerPositionCallback(&r.host.context, &reopenPosition, 0), 0);
    r.host.feedAndPlay();
    ASSERT_TRUE(waitFor([&] { return r.fed != -100; }));
    EXPECT_EQ(r.fed, 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(RyCloseCodecObject(&r.host.context), 1);
    // Both the old stream's threads and the new one's have ended.
    EXPECT_TRUE(threadsSettleAt(before));
}

// Against the rule (one call at a time per context): two threads feed one
// context, each switching coders, so that reopens run at once. Pictures may
// be wrong; no player stream may be lost or outlive the close.
TEST(TwoFeeders, CoderChangesFromTwoThreadsLoseNoStream) {
    const MediaSpec specs[2] = {spec(RY_CODER_H264), spec(RY_CODER_H265)};
    const std::vector<MediaFrame> *streams[2] = {&testStream(specs[0]), &testStream(specs[1])};
    const size_t before = settledThreads();
    CodecContext context = liveStreamContext(specs[0]);
    ASSERT_EQ(RyOpenCodecObject(&context), 1);
    PlayRecord record{};
    ASSERT_EQ(RyStartPlay(&context, &record), 0);
    auto feeder = [&](int first) {
        for (int round = 0; round < 40; ++round) {
            const int which = (first + round) % 2;
            const auto &frames = *streams[which];
            for (size_t i = 0; i < 3; ++i) {
                const FrameHeader header = frameHeader(frames[i], specs[which], 0);
                (void)RyInputData(&context, &header);
            }
        }
    };
    std::thread one(feeder, 0);
    std::thread two(feeder, 1);
    one.join();
    two.join();
    EXPECT_EQ(RyCloseCodecObject(&context), 1);
    EXPECT_TRUE(threadsSettleAt(before));
}

}  // namespace
}  // namespace rytest
