// RY_CloseStream from inside the engine's callbacks: of the port itself, of
// another port, and of two ports closing each other at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "PortProbe.h"
#include "support/ThreadCount.h"

namespace vizt {
namespace {

using namespace std::chrono_literals;

uint32_t timestampOf(size_t frame) { return 9000u + static_cast<uint32_t>(frame) * 40u; }

const std::vector<MediaFrame> &stream() {
    return testStream(encoderDefaults(96, 320, 240, 10, 10));
}

uint32_t openPlaying() {
    const MediaInfo info = streamInfo(96);
    uint32_t port = 0;
    EXPECT_EQ(RY_OpenStream(&info, &port), RY_OK);
    return port;
}

void feedAll(uint32_t port) {
    for (size_t i = 0; i < stream().size(); ++i) {
        ASSERT_EQ(feed(port, stream()[i], timestampOf(i)), RY_OK);
    }
}

// One port whose callbacks count themselves and, in the chosen one, close a
// port (its own unless told otherwise).
struct Closer {
    uint32_t port = 0;
    std::atomic<uint32_t> target{0};
    std::atomic<int> calls{0};
    std::atomic<int> callsWhenClosed{-1};
    std::atomic<int> closeStatus{1};
    std::atomic<bool> closing{false};

    void inside(bool closesHere) {
        ++calls;
        if (closesHere && !closing.exchange(true)) {
            closeStatus = RY_CloseStream(target != 0 ? target.load() : port);
            callsWhenClosed = calls.load();
        }
    }
};

enum class Kind { Message, Decode, Draw };

struct Bridges {
    static Kind kind;
    static void message(intptr_t, int32_t, intptr_t, void *user) {
        static_cast<Closer *>(user)->inside(kind == Kind::Message);
    }
    static void decode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                       void *user) {
        static_cast<Closer *>(user)->inside(kind == Kind::Decode);
    }
    static void draw(intptr_t, intptr_t, void *user) {
        static_cast<Closer *>(user)->inside(kind == Kind::Draw);
    }
};
Kind Bridges::kind = Kind::Message;

void attach(uint32_t port, Closer &closer) {
    closer.port = port;
    RY_SetMSGCallBack(port, &Bridges::message, &closer);
    RY_SetDecodeCallBack(port, &Bridges::decode, &closer);
    RY_SetDrawCallBack(port, &Bridges::draw, &closer);
}

// The threads that run once a close was made from a callback: the reaper,
// and a sanitizer's own. Counted after one such close, so that each test can
// see every port thread end.
size_t settledThreads() {
    static const size_t settled = [] {
        Bridges::kind = Kind::Message;
        Closer closer;
        const uint32_t port = openPlaying();
        attach(port, closer);
        feedAll(port);
        RY_Play2(port, 0, RY_PLAY_LOW_LATENCY);
        waitUntil([&] { return closer.callsWhenClosed >= 0; });
        std::this_thread::sleep_for(200ms);
        return rytest::threadCount();
    }();
    return settled;
}

class OwnCallback : public ::testing::TestWithParam<Kind> {};

TEST_P(OwnCallback, ClosesThePortAndNoCallbackFollows) {
    const size_t before = settledThreads();
    Bridges::kind = GetParam();
    Closer closer;
    const uint32_t port = openPlaying();
    attach(port, closer);
    feedAll(port);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_TRUE(waitUntil([&] { return closer.callsWhenClosed >= 0; }));
    EXPECT_EQ(closer.closeStatus, RY_OK);
    EXPECT_EQ(RY_Refresh(port), RY_E_BAD_HANDLE);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(closer.calls, closer.callsWhenClosed);
    EXPECT_TRUE(rytest::threadsSettleAt(before));  // the port's two threads ended
}

INSTANTIATE_TEST_SUITE_P(Bridges, OwnCallback,
                         ::testing::Values(Kind::Message, Kind::Decode, Kind::Draw));

// B's decode callback takes a while; A closes B from its own callback while
// B is inside it: the close returns only once B's callback ended, since the
// host may free what B's callback uses as soon as it returns.
struct Slow {
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
};

void slowDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                void *user) {
    auto *slow = static_cast<Slow *>(user);
    if (slow->done) {
        return;
    }
    slow->inside = true;
    std::this_thread::sleep_for(200ms);
    slow->done = true;
}

struct Watcher {
    uint32_t other = 0;
    Slow *slow = nullptr;
    std::atomic<int> status{1};
    std::atomic<int> doneWhenClosed{-1};
};

void closeOtherWhenInside(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                          void *user) {
    auto *w = static_cast<Watcher *>(user);
    if (w->doneWhenClosed >= 0 || !w->slow->inside) {
        return;
    }
    w->status = RY_CloseStream(w->other);
    w->doneWhenClosed = w->slow->done ? 1 : 0;
}

TEST(OtherCallback, CloseWaitsForTheOtherPortsRunningCallback) {
    Slow slow;
    Watcher watcher;
    watcher.slow = &slow;
    const uint32_t b = openPlaying();
    watcher.other = b;
    RY_SetDecodeCallBack(b, &slowDecode, &slow);
    feedAll(b);
    ASSERT_EQ(RY_Play2(b, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_TRUE(waitUntil([&] { return slow.inside.load(); }));

    const uint32_t a = openPlaying();
    RY_SetDecodeCallBack(a, &closeOtherWhenInside, &watcher);
    feedAll(a);
    ASSERT_EQ(RY_Play2(a, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_TRUE(waitUntil([&] { return watcher.doneWhenClosed >= 0; }));
    EXPECT_EQ(watcher.status, RY_OK);
    EXPECT_EQ(watcher.doneWhenClosed, 1);
    EXPECT_EQ(RY_CloseStream(a), RY_OK);
}

// Two ports whose callbacks, both running, close each other: neither waits
// for ever, both are closed.
struct Pair {
    std::atomic<int> inside{0};
    std::atomic<int> closed{0};
    uint32_t ports[2] = {0, 0};
};

struct PairMember {
    Pair *pair = nullptr;
    int self = 0;
    std::atomic<bool> acted{false};
    std::atomic<int> status{1};
};

void closeEachOther(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                    void *user) {
    auto *m = static_cast<PairMember *>(user);
    if (m->acted.exchange(true)) {
        return;
    }
    ++m->pair->inside;
    // Both inside their callbacks, as near the same moment as can be.
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (m->pair->inside < 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    m->status = RY_CloseStream(m->pair->ports[1 - m->self]);
    ++m->pair->closed;
}

TEST(OtherCallback, TwoPortsClosingEachOtherBothEnd) {
    const size_t before = settledThreads();
    for (int round = 0; round < 5; ++round) {
        Pair pair;
        PairMember members[2];
        for (int i = 0; i < 2; ++i) {
            members[i].pair = &pair;
            members[i].self = i;
            pair.ports[i] = openPlaying();
            RY_SetDecodeCallBack(pair.ports[i], &closeEachOther, &members[i]);
            feedAll(pair.ports[i]);
        }
        for (uint32_t port : pair.ports) {
            ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
        }
        ASSERT_TRUE(waitUntil([&] { return pair.closed == 2; })) << round;
        EXPECT_EQ(members[0].status, RY_OK);
        EXPECT_EQ(members[1].status, RY_OK);
        EXPECT_EQ(RY_CloseStream(pair.ports[0]), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_CloseStream(pair.ports[1]), RY_E_BAD_HANDLE);
    }
    EXPECT_TRUE(rytest::threadsSettleAt(before));
}

}  // namespace
}  // namespace vizt
