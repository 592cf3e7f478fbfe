// The jitter buffer's policy on its own, on a device clock the test drives:
// the start delay, order, the drop when it stays above its bound, the fade
// where it runs dry, and a clear that leaves only a faded tail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/audio/JitterBuffer.h"

namespace {

using viz::JitterBuffer;

// In mono frames: start after 6, bound 12, window 100, at most 200, fades of 4.
constexpr JitterBuffer::Limits kLimits{6, 12, 100, 200, 4};

// A mono ramp 1000, 1001, ... so that every frame says where it came from.
std::vector<int16_t> ramp(int from, size_t frames) {
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(from + static_cast<int>(i));
    return samples;
}

std::vector<int16_t> pull(JitterBuffer &buffer, size_t frames) {
    std::vector<int16_t> out(frames, -1);
    buffer.pull(out.data(), frames);
    return out;
}

TEST(JitterBuffer, StartsAfterItsDelayAndPlaysInOrder) {
    JitterBuffer buffer(kLimits, 1);
    EXPECT_EQ(pull(buffer, 2), (std::vector<int16_t>{0, 0}));  // nothing queued: no delay runs
    const auto sound = ramp(1000, 40);
    buffer.push(sound.data(), sound.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pull(buffer, 2), (std::vector<int16_t>{0, 0})) << i;
    EXPECT_TRUE(buffer.playing());
    const auto played = pull(buffer, 20);
    // Faded in over 4 frames, then the sound as it came.
    EXPECT_LT(played[0], 1000);
    for (size_t i = 4; i < played.size(); ++i)
        EXPECT_EQ(played[i], 1000 + static_cast<int>(i)) << i;
}

TEST(JitterBuffer, StayingAboveTheBoundDropsTheOldestDownToTheStart) {
    JitterBuffer buffer(kLimits, 1);
    auto sound = ramp(1000, 30);
    buffer.push(sound.data(), sound.size());
    int next = 1030;
    std::vector<int16_t> played;
    for (int period = 0; period < 60; ++period) {  // as much in as out: the level stays up
        const auto in = ramp(next, 5);
        next += 5;
        buffer.push(in.data(), in.size());
        const auto out = pull(buffer, 5);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(buffer.drops(), 1u);
    EXPECT_EQ(buffer.dryRuns(), 0u);
    EXPECT_LE(buffer.buffered(), kLimits.startFrames + 5);
    // In order, with one jump forward where the oldest sound went.
    size_t jumps = 0;
    for (size_t i = 12; i + 1 < played.size(); ++i) {
        const int step = played[i + 1] - played[i];
        EXPECT_GT(step, 0) << i;
        jumps += step > 1 && played[i] >= 1000 ? 1 : 0;
    }
    EXPECT_GE(jumps, 1u);
}

TEST(JitterBuffer, RunningDryFadesOutAndStartsOver) {
    JitterBuffer buffer(kLimits, 1);
    const std::vector<int16_t> loud(20, 20000);
    buffer.push(loud.data(), loud.size());
    pull(buffer, 6);  // the start delay
    pull(buffer, 10);
    const auto last = pull(buffer, 10);  // holds the last 10 frames: dry after this period
    EXPECT_FALSE(buffer.playing());
    EXPECT_EQ(buffer.dryRuns(), 1u);
    EXPECT_EQ(last[5], 20000);
    EXPECT_LT(std::abs(last[9]), 20000 / 4) << "ends on silence, not on a step";
    // The next sound fades in again after the start delay.
    buffer.push(loud.data(), loud.size());
    EXPECT_EQ(pull(buffer, 6), std::vector<int16_t>(6, 0));
    EXPECT_LT(pull(buffer, 4)[0], 20000 / 4);
}

TEST(JitterBuffer, ClearKeepsOnlyAFadedTailAndTheNextSoundFadesIn) {
    JitterBuffer buffer(kLimits, 1);
    const std::vector<int16_t> loud(100, 20000);
    buffer.push(loud.data(), loud.size());
    pull(buffer, 6);
    pull(buffer, 10);
    buffer.clear();
    EXPECT_EQ(buffer.buffered(), kLimits.fadeFrames);
    buffer.push(loud.data(), loud.size());
    const auto out = pull(buffer, 10);
    EXPECT_LT(std::abs(out[3]), 20000 / 3);  // the tail's end
    EXPECT_LT(std::abs(out[4]), 20000 / 3);  // the new sound's start
    EXPECT_EQ(out[9], 20000);
}

TEST(JitterBuffer, NeverHoldsMoreThanItsMaximum) {
    JitterBuffer buffer(kLimits, 2);
    const std::vector<int16_t> stereo(2 * 500, 7);
    buffer.push(stereo.data(), 500);
    EXPECT_EQ(buffer.buffered(), kLimits.maxFrames);
}

}  // namespace
