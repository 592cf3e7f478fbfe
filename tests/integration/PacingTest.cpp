// The buffered mode paces a stream fed ahead of time by the frames'
// timestamps, through the exports: a declared frame rate that is wrong
// does not change the pace, and where the timestamps are missing, go back
// or jump, the frame rate takes over for that step.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "RYDisplay.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace {

using Clock = std::chrono::steady_clock;
using rytest::MediaFrame;
using rytest::MediaSpec;
using std::chrono::milliseconds;

// When each picture was presented, as its position callback arrived.
struct Presentations {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> times;

    static void onPosition(const void *, intptr_t user) {
        auto &self = *reinterpret_cast<Presentations *>(user);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.times.push_back(Clock::now());
        self.changed.notify_all();
    }

    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return times.size() >= count; });
    }
};

struct PaceCase {
    const char *name;
    int declaredRate;
    std::function<uint32_t(int)> stamp;  // timestamp (ms) of frame i
    milliseconds expected;               // from picture kFirst to picture kMeasured - 1
};

void PrintTo(const PaceCase &c, std::ostream *out) { *out << c.name; }

constexpr int kFrames = 40;
// Pictures measured: the last few may stay in the decoder's frame threads
// once the feed ends.
constexpr int kMeasured = kFrames - 4;
// The first picture measured from: the ones before it come as the decoder's
// frame threads fill, which on a loaded machine may be late and move the
// pace along.
constexpr int kFirst = 4;

class Pacing : public testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, BufferedModeFollowsTheTimestamps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer build runs several times slower: its spans cannot tell
    // the two paces apart. The plain build checks them.
    GTEST_SKIP() << "timing checked in the plain build";
#endif
    const PaceCase &c = GetParam();
    MediaSpec spec;
    spec.frames = kFrames;
    spec.gop = kFrames;
    spec.frameRate = c.declaredRate;
    const std::vector<MediaFrame> &frames = rytest::testStream(spec);
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));

    CodecContext context = rytest::liveStreamContext(spec);
    ASSERT_EQ(RyOpenCodecObject(&context), 1);
    Presentations shown;
    ASSERT_EQ(RySetPlayerPositionCallback(&context, &Presentations::onPosition,
                                          reinterpret_cast<intptr_t>(&shown)),
              0);
    RySetDisplayMode(&context, RY_PLAY_BUFFERED);
    PlayRecord record;
    std::memset(&record, 0, sizeof record);  // headless
    ASSERT_EQ(RyStartPlay(&context, &record), 0);
    // All at once, as a host that buffers ahead: the engine sets the pace.
    for (int i = 0; i < kFrames; ++i) {
        const FrameHeader header =
            rytest::frameHeader(frames[static_cast<size_t>(i)], spec, c.stamp(i));
        ASSERT_EQ(RyInputData(&context, &header), 0) << "frame " << i;
    }
    ASSERT_TRUE(shown.waitFor(kMeasured));
    Clock::duration measured{};
    {
        std::lock_guard<std::mutex> lock(shown.mutex);
        measured = shown.times[kMeasured - 1] - shown.times[kFirst];
    }
    EXPECT_EQ(RyCloseCodecObject(&context), 1);

    // A stall on a loaded machine only makes the span longer; the margins
    // are generous and still leave the declared rate's pace outside.
    const auto span = std::chrono::duration_cast<milliseconds>(measured).count();
    EXPECT_GE(span, c.expected.count() * 9 / 10);
    EXPECT_LE(span, c.expected.count() * 3 / 2 + 200);
}

uint32_t at29_97(int i) { return static_cast<uint32_t>(i * 1001 / 30); }
uint32_t at20(int i) { return static_cast<uint32_t>(i * 50); }

INSTANTIATE_TEST_SUITE_P(
    Streams, Pacing,
    testing::Values(
        // 29.97 fps declared as 15: 1.03 s, where the declared rate takes 2.07 s.
        PaceCase{"NtscStampsDeclared15", 15, at29_97,
                 milliseconds(at29_97(kMeasured - 1) - at29_97(kFirst))},
        // 20 fps declared as 30: 1.55 s, not 1.03 s.
        PaceCase{"TwentyFpsDeclared30", 30, at20, milliseconds((kMeasured - 1 - kFirst) * 50)},
        // No timestamps: the declared rate.
        PaceCase{"MissingStamps", 30, [](int) { return 0u; },
                 milliseconds((kMeasured - 1 - kFirst) * 1000 / 30)},
        // A jump of a minute in the middle costs one frame interval, not a minute.
        PaceCase{"JumpForward", 30, [](int i) { return at20(i) + (i >= 20 ? 60000u : 0u); },
                 milliseconds((kMeasured - 2 - kFirst) * 50 + 33)},
        // Stamps that start again from 0 in the middle: one frame interval.
        PaceCase{"StepBack", 30, [](int i) { return at20(i >= 20 ? i - 20 : i + 100); },
                 milliseconds((kMeasured - 2 - kFirst) * 50 + 33)}),
    [](const testing::TestParamInfo<PaceCase> &param) { return std::string(param.param.name); });

}  // namespace
