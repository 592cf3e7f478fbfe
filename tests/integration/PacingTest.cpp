// The buffered mode paces a stream fed ahead of time by the frames'
// timestamps, through the exports: a declared frame rate that is wrong
// does not change the pace, B-frames stamped in decoding order keep it even,
// and where the timestamps are missing, go back or jump, the frame rate takes
// over for that step. A backlog beyond the mode's bound is caught up whole.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "RYDisplay.h"
#include "ReferenceDecode.h"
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
    int bframes = 0;                     // H.264 B-frames between the P pictures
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

void startBuffered(const MediaSpec &spec, CodecContext &context, Presentations &shown) {
    context = rytest::liveStreamContext(spec);
    ASSERT_EQ(RyOpenCodecObject(&context), 1);
    ASSERT_EQ(RySetPlayerPositionCallback(&context, &Presentations::onPosition,
                                          reinterpret_cast<intptr_t>(&shown)),
              0);
    RySetDisplayMode(&context, RY_PLAY_BUFFERED);
    PlayRecord record;
    std::memset(&record, 0, sizeof record);  // headless
    ASSERT_EQ(RyStartPlay(&context, &record), 0);
}

milliseconds spanOf(Presentations &shown, size_t from, size_t to) {
    std::lock_guard<std::mutex> lock(shown.mutex);
    return std::chrono::duration_cast<milliseconds>(shown.times[to] - shown.times[from]);
}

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
    rytest::MediaSpec camera;
    camera.frames = kFrames;
    camera.gop = kFrames;
    camera.bframes = c.bframes;
    camera.frameRate = c.declaredRate;
    const std::vector<MediaFrame> &frames =
        c.bframes > 0 ? rytest::testStream(camera) : rytest::testStream(spec);
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));

    CodecContext context;
    Presentations shown;
    ASSERT_NO_FATAL_FAILURE(startBuffered(spec, context, shown));
    // All at once, as a host that buffers ahead: the engine sets the pace.
    for (int i = 0; i < kFrames; ++i) {
        const FrameHeader header =
            rytest::frameHeader(frames[static_cast<size_t>(i)], spec, c.stamp(i));
        ASSERT_EQ(RyInputData(&context, &header), 0) << "frame " << i;
    }
    ASSERT_TRUE(shown.waitFor(kMeasured));
    const auto span = spanOf(shown, kFirst, kMeasured - 1).count();
    EXPECT_EQ(RyCloseCodecObject(&context), 1);

    // A stall on a loaded machine only makes the span longer; the margins
    // are generous and still leave the declared rate's pace outside.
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
                 milliseconds((kMeasured - 2 - kFirst) * 50 + 33)},
        // Two B-frames per P picture, stamped in decoding order: the pictures'
        // own stamps go back and forth, the pace stays at 20 fps (pacing by
        // them took about twice as long).
        PaceCase{"BFramesStampedInDecodingOrder", 20, at20,
                 milliseconds((kMeasured - 1 - kFirst) * 50), 2}),
    [](const testing::TestParamInfo<PaceCase> &param) { return std::string(param.param.name); });

}  // namespace

// A backlog of more than RY_BUFFERED_BACKLOG frames (a host that decodes
// ahead, a burst after a stall) is presented as fast as it is decoded to its
// end, not only down to the bound with the rest paced; then the pace holds
// again for frames fed ahead of it.
TEST(Pacing, BufferedModeCatchesUpAWholeBacklog) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "timing checked in the plain build";
#endif
    constexpr int kBacklog = 150;
    constexpr int kAfter = 20;
    MediaSpec spec;
    spec.frames = kBacklog + kAfter;
    spec.gop = 10;
    const std::vector<MediaFrame> &frames = rytest::testStream(spec);
    ASSERT_EQ(frames.size(), static_cast<size_t>(spec.frames));
    CodecContext context;
    Presentations shown;
    ASSERT_NO_FATAL_FAILURE(startBuffered(spec, context, shown));
    const auto feed = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const FrameHeader header = rytest::frameHeader(frames[static_cast<size_t>(i)], spec,
                                                           rytest::timestampOf(spec, i));
            ASSERT_EQ(RyInputData(&context, &header), 0) << "frame " << i;
        }
    };
    ASSERT_NO_FATAL_FAILURE(feed(0, kBacklog));
    ASSERT_TRUE(shown.waitFor(kBacklog));
    // The frame threads' last pictures come once the feed paused; the ones
    // before them as decoded: paced, the last 50 alone took 2 s.
    const milliseconds backlog = spanOf(shown, 0, kBacklog - 20);
    EXPECT_LT(backlog.count(), 1000) << "the backlog was paced";

    ASSERT_NO_FATAL_FAILURE(feed(kBacklog, kBacklog + kAfter));
    ASSERT_TRUE(shown.waitFor(kBacklog + kAfter - 4));
    const auto paced = spanOf(shown, kBacklog + 4, kBacklog + kAfter - 5).count();
    EXPECT_GE(paced, (kAfter - 9) * 40 * 9 / 10) << "caught up, the pace holds again";
    EXPECT_EQ(RyCloseCodecObject(&context), 1);
}
