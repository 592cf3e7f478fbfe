// The player calls the bridges from its own thread while the host keeps
// replacing its callbacks and its recording block: every call must arrive
// with the user value stored together with its function, and every message
// must see a whole block. Meant for the thread sanitizer build as well.
#include <atomic>
#include <chrono>
#include <thread>

#include "display/DisplayFixture.h"

namespace {

using displaytest::DisplayTest;

std::atomic<int> mismatches{0};
std::atomic<int> delivered{0};

constexpr intptr_t userFor(int index) { return 0x1000 + index; }

template <int I>
void message(int32_t, const void *params, intptr_t user) {
    if (user != userFor(I)) {
        ++mismatches;
    }
    const auto *block = static_cast<const RecordParams *>(params);
    for (uint32_t word : block->words) {
        if (word != block->words[0]) {
            ++mismatches;
            break;
        }
    }
    ++delivered;
}

template <int I>
void draw(intptr_t, intptr_t user) {
    if (user != userFor(I)) {
        ++mismatches;
    }
    ++delivered;
}

template <int I>
void position(const void *, intptr_t user) {
    if (user != userFor(I)) {
        ++mismatches;
    }
    ++delivered;
}

constexpr RyMessageCallback kMessages[] = {message<0>, message<1>, message<2>, message<3>};
constexpr RyDrawCallback kDraws[] = {draw<0>, draw<1>, draw<2>, draw<3>};
constexpr RyPositionCallback kPositions[] = {position<0>, position<1>, position<2>, position<3>};

class CallbackRaceTest : public DisplayTest {};

TEST_F(CallbackRaceTest, EveryCallArrivesWithItsOwnUserValue) {
    ry::RYDisplay *display = openLive();
    const uint32_t port = display->port();
    playerdouble::setRecording(false);
    ASSERT_EQ(RySetPlayerMessageCallback(&context, kMessages[0], userFor(0)), 0);
    ASSERT_EQ(RySetVideoDrawCallback(&context, kDraws[0], userFor(0)), 0);
    ASSERT_EQ(RySetPlayerPositionCallback(&context, kPositions[0], userFor(0)), 0);
    mismatches = 0;
    delivered = 0;

    std::atomic<bool> done{false};
    std::thread player([&] {
        const uint32_t frameInfo[3] = {0, 0, 1};
        while (!done.load()) {
            playerdouble::callMessage(port, 0, 256, 0);
            playerdouble::callDraw(port, 0, 1);
            playerdouble::callDecode(port, frameInfo);
        }
    });
    RecordParams params{};
    for (int i = 0; i < 20000; ++i) {
        const int k = i % 4;
        RySetPlayerMessageCallback(&context, kMessages[k], userFor(k));
        RySetVideoDrawCallback(&context, kDraws[(k + 1) % 4], userFor((k + 1) % 4));
        RySetPlayerPositionCallback(&context, kPositions[(k + 2) % 4], userFor((k + 2) % 4));
        if (i % 16 == 0) {
            for (uint32_t &word : params.words) {
                word = static_cast<uint32_t>(i);
            }
            RyStartRecord(&context, &params);
        }
    }
    // Let the player side overlap at least some of the work above.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (delivered.load() < 1000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    done = true;
    player.join();
    playerdouble::setRecording(true);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(delivered.load(), 1000);
}

}  // namespace
