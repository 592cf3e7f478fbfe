// The pace of a record file's pictures: timestamps scaled by the speed step,
// cuts in the file, stalls, and when a late picture is not shown.
#include <gtest/gtest.h>

#include "engine/file/FileClock.h"

namespace viz {
namespace {

using namespace std::chrono_literals;
using Clock = FileClock::Clock;

TEST(FileClock, PicturesFollowTheirTimestampsTimesTheSpeed) {
    struct Case {
        int32_t speed;
        uint32_t step;  // ms between the two timestamps
        Clock::duration after;
    };
    const Case cases[] = {
        {0, 40, 40ms},    {1, 40, 20ms},   {4, 40, 2500us}, {-4, 40, 640ms},
        {0, 100, 100ms},  {2, 33, 8250us},  // variable frame rate: the timestamps count
        {0, 0, 0ms},                        // two pictures of one time
        {0, 20000, 40ms}, {3, 20000, 5ms},  // a cut forward: one frame interval
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " step " << c.step);
        FileClock clock;
        const Clock::time_point start{};
        EXPECT_EQ(clock.due(start, 5000, c.speed, 25), start);  // the first at once
        clock.presented(start, 5000);
        EXPECT_EQ(clock.due(start, 5000 + c.step, c.speed, 25), start + c.after);
    }
}

TEST(FileClock, AStepBackIsOneIntervalAndAStallMakesNoBurst) {
    FileClock clock;
    const Clock::time_point start{};
    clock.presented(start, 1000);
    EXPECT_EQ(clock.due(start, 960, 0, 25), start + 40ms);
    // Woken 2 s late: the picture is due no earlier than the lag bound.
    const Clock::time_point late = start + 2s;
    EXPECT_EQ(clock.due(late, 1040, 0, 25), late - FileClock::kMaxLag);
    clock.restart();
    EXPECT_EQ(clock.due(late, 1080, 0, 25), late);
}

TEST(FileClock, ALatePictureIsNotShownUnlessNothingWasShownForLong) {
    FileClock clock;
    const Clock::time_point start{};
    EXPECT_FALSE(clock.skipShow(start + 1s, start));  // the first picture is always shown
    clock.presented(start, 0);
    clock.shown(start + 50ms);  // a slow output: its showing took 50 ms
    EXPECT_FALSE(clock.skipShow(start + 60ms, start + 40ms));  // slightly late
    EXPECT_TRUE(clock.skipShow(start + 60ms, start + 20ms));   // behind: presented, not shown
    clock.presented(start + 20ms, 20);
    EXPECT_TRUE(clock.skipShow(start + 140ms, start + 40ms));
    // 100 ms after the last showing ended the next one is shown however late it is.
    EXPECT_FALSE(clock.skipShow(start + 150ms, start + 60ms));
    // An output slower than that still skips the pictures that came during its showing.
    clock.shown(start + 400ms);
    EXPECT_TRUE(clock.skipShow(start + 410ms, start + 80ms));
}

}  // namespace
}  // namespace viz
