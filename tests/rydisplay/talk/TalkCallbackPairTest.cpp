// The codec callback and its user value replaced by the host while the
// player delivers blocks on its own thread: every block must arrive with a
// callback and the user value stored with it. Meant for the TSan build too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "RYDisplay.h"
#include "double/PlayerDouble.h"

namespace {

namespace pd = playerdouble;

constexpr int kCallbacks = 3;
constexpr uint32_t kHandle = 0x61;
const uint8_t kBlock[16] = {};

std::atomic<int> delivered[kCallbacks];
std::atomic<int> mismatched{0};

constexpr intptr_t tagOf(int k) { return 0x7A000 + k; }

template <int K>
void codecCallback(const void *frame, intptr_t user) {
    const void *data = nullptr;
    std::memcpy(&data, static_cast<const uint8_t *>(frame) + 28, sizeof data);
    if (user != tagOf(K) || data != kBlock) {
        mismatched.fetch_add(1);
    }
    delivered[K].fetch_add(1);
}

constexpr RyCodecCallback kCallbacksByIndex[kCallbacks] = {codecCallback<0>, codecCallback<1>,
                                                           codecCallback<2>};

int totalDelivered() {
    int total = 0;
    for (const auto &d : delivered) {
        total += d.load();
    }
    return total;
}

// Polls until `done` holds, for at most 20 s.
template <class Done>
bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Plays the player's capture thread: delivers blocks until stopped; the
// destructor stops it also when an assertion leaves the test early.
class CaptureThread {
public:
    CaptureThread()
        : thread_([this] {
              while (!stop_.load()) {
                  pd::callCapture(kHandle, 0, kBlock, sizeof kBlock, 0);
              }
          }) {}
    ~CaptureThread() { stop(); }
    void stop() {
        if (thread_.joinable()) {
            stop_.store(true);
            thread_.join();
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(TalkCallbackPairTest, EveryBlockArrivesWithTheUserValueOfItsCallback) {
    pd::reset();
    pd::setRecording(false);
    pd::scriptHandle("RY_OpenCaptureSound2", kHandle);
    CodecContext context{};
    TalkParams params{};
    ASSERT_EQ(RyOpenTalk(&context, &params), 1);
    ASSERT_EQ(RySetCodecCallback(&context, 0, 0, 0, kCallbacksByIndex[0], tagOf(0)), 0);

    CaptureThread player;
    ASSERT_TRUE(waitFor([] { return totalDelivered() > 0; }))
        << "the capture thread delivered nothing";

    // Replace the pair many times; every 100 rounds wait for a block with the
    // new pair, so that deliveries interleave with the stores.
    for (int round = 1; round <= 3000; ++round) {
        const int k = round % kCallbacks;
        ASSERT_EQ(RySetCodecCallback(&context, round, round, round, kCallbacksByIndex[k], tagOf(k)),
                  0);
        if (round % 100 == 0) {
            const int before = delivered[k].load();
            ASSERT_TRUE(waitFor([&] { return delivered[k].load() > before; }));
        }
    }
    player.stop();
    pd::setRecording(true);

    EXPECT_EQ(mismatched.load(), 0);
    for (int k = 0; k < kCallbacks; ++k) {
        EXPECT_GT(delivered[k].load(), 0) << "callback " << k;
    }
    EXPECT_EQ(RyCloseTalk(&context), 1);
}

}  // namespace
