// The soak's judgement of growth, on series shaped as long runs record them:
// 600 s sampled every 5 s, resident memory in MB.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProcessFigures.h"

namespace {

constexpr int kSamples = 120;
// In MB like the samples, and wider than the plateau's own swing of 54 (92 to 146), so wobble
// alone stays within it.
constexpr int64_t kSlack = 64;

std::vector<int64_t> series(const std::function<int64_t(int)> &at) {
    std::vector<int64_t> out;
    for (int i = 0; i < kSamples; ++i)
        out.push_back(at(i));
    return out;
}

// Wobbles between 92 and 146, as the decoders' modes change.
int64_t plateau(int i) { return 92 + (i * 37) % 55; }

struct Case {
    std::string name;
    std::vector<int64_t> samples;
    bool grew;
};

TEST(SoakGrowth, JudgesTheShapesOfLongRuns) {
    // Growth is expected where a raised level lasts to the end. The spike holds 420 for four
    // samples (20 s) and falls back, while the late rise fills the last 13 samples, from 168 at
    // index 107 to 432 at index 119. The warm-up climbs from 20 to 136 over 30 samples, then stays
    // in the plateau's range. Seven samples must not count as growth, even with a jump from 10 to
    // 900.
    const Case cases[] = {
        {"flat", series([](int) { return 120; }), false},
        {"plateau that wobbles", series(plateau), false},
        {"slow warm-up, then the plateau",
         series([](int i) { return i < 30 ? 20 + i * 4 : plateau(i); }), false},
        {"spike that returns", series([](int i) { return i >= 80 && i < 84 ? 420 : plateau(i); }),
         false},
        {"rise in the last 65 s",
         series([](int i) { return i < 107 ? plateau(i) : 146 + (i - 106) * 22; }), true},
        {"steady climb", series([](int i) { return 100 + i * 2; }), true},
        {"step up before the middle that stays",
         series([](int i) { return i < 50 ? plateau(i) : 300; }), true},
        {"too short to judge", {10, 10, 10, 900, 900, 900, 900}, false},
    };
    for (const Case &c : cases) {
        const soak::Growth growth = soak::judgeGrowth(c.samples, kSlack);
        EXPECT_EQ(growth.grew, c.grew)
            << c.name << ": from " << growth.before << " to " << growth.after;
    }
}

}  // namespace
