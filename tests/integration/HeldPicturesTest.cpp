// Pictures the decoder holds (reordering, frame threads) are shown once the
// feed pauses, and the stream goes on when frames come again: in order, none
// twice, none damaged. Through the exports, on streams with and without
// B-frames, in every play mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "HostStream.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"

namespace rytest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

uint32_t stampOf(int index, int frameRate) {
    return 300000u + static_cast<uint32_t>(index * 1000 / frameRate);
}

MediaSpec stream(int coder, int bframes, int frames, int gop, int frameRate = 25) {
    MediaSpec spec;
    spec.coder = coder;
    spec.bframes = bframes;
    spec.frames = frames;
    spec.gop = gop;
    spec.frameRate = frameRate;
    return spec;
}

std::vector<uint32_t> stampsIn(const std::vector<int> &order, int frameRate) {
    std::vector<uint32_t> stamps;
    for (int index : order)
        stamps.push_back(stampOf(index, frameRate));
    return stamps;
}

// The pictures of a clean run in mode 0, by timestamp.
std::map<uint32_t, std::string> referenceHashes(const MediaSpec &spec) {
    const auto &frames = testStream(spec);
    HostStream reference(MediaSpec{.coder = spec.coder, .frameRate = spec.frameRate}, true);
    EXPECT_TRUE(reference.start(RY_PLAY_LOW_LATENCY));
    for (const MediaFrame &frame : frames)
        EXPECT_EQ(reference.feedTaken(frame, stampOf(frame.index, spec.frameRate)), RY_OK);
    EXPECT_TRUE(reference.waitPositions(frames.size()));
    EXPECT_TRUE(reference.waitDrawn(frames.size()));
    return reference.hashes();
}

using Config = std::tuple<int, int, int, bool>;  // coder, B-frames, play mode, open GOP

std::string configName(const ::testing::TestParamInfo<Config> &info) {
    return std::string(std::get<0>(info.param) == RY_CODER_H265 ? "H265" : "H264") +
           (std::get<3>(info.param) ? "OpenGop" : "") +
           (std::get<1>(info.param) ? "BFrames" : "NoBFrames") + "Mode" +
           std::to_string(std::get<2>(info.param));
}

class HeldPictures : public ::testing::TestWithParam<Config> {
protected:
    int coder() const { return std::get<0>(GetParam()); }
    int bframes() const { return std::get<1>(GetParam()); }
    int32_t mode() const { return std::get<2>(GetParam()); }
    MediaSpec spec(int frames, int gop) const {
        MediaSpec s = stream(coder(), bframes(), frames, gop);
        s.openGop = std::get<3>(GetParam());
        return s;
    }
};

TEST_P(HeldPictures, FeedStoppedAfterEachOfTheFirstTenFramesShowsEveryPictureInOrder) {
    const MediaSpec spec = this->spec(12, 12);
    const auto &frames = testStream(spec);
    for (int fed = 1; fed <= 10; ++fed) {
        SCOPED_TRACE(std::to_string(fed) + " frames fed");
        HostStream recorder(MediaSpec{.coder = coder(), .frameRate = spec.frameRate}, true);
        ASSERT_TRUE(recorder.start(mode()));
        for (int i = 0; i < fed; ++i)
            ASSERT_EQ(recorder.feedTaken(frames[i], stampOf(i, 25)), RY_OK);
        const std::vector<uint32_t> expected =
            stampsIn(directOrder(frames, coder(), static_cast<size_t>(fed)), 25);
        ASSERT_EQ(expected.size(), static_cast<size_t>(fed));
        ASSERT_TRUE(recorder.waitPositions(expected.size(), std::chrono::seconds(10)));
        EXPECT_TRUE(recorder.staysAt(expected.size(), milliseconds(300)));
        EXPECT_EQ(recorder.positions(), expected);
    }
}

// A second's pause in the middle of a group of pictures: the pictures fed so
// far come during the pause, the rest when the feed goes on, each once, in
// order, and the same as a run without the pause. A B picture fed after the
// pause that belongs before one shown during it is not shown: it is counted
// with a message.
TEST_P(HeldPictures, PauseOfOneSecondMidStreamShowsEveryPictureOnceInOrder) {
    const MediaSpec spec = this->spec(40, 20);
    const auto &frames = testStream(spec);
    const auto reference = referenceHashes(spec);
    const std::vector<int> order = directOrder(frames, coder(), frames.size());
    // Late pictures: fed after the pause, but before the last one shown
    // during it in output order.
    auto latePictures = [&](int pauseAfter) {
        const std::vector<int> shown =
            directOrder(frames, coder(), static_cast<size_t>(pauseAfter));
        const auto lastBefore = std::find(order.begin(), order.end(), shown.back());
        size_t late = 0;
        for (auto it = order.begin(); it < lastBefore; ++it)
            late += *it >= pauseAfter ? 1u : 0u;
        return late;
    };
    // Mid-group; with B-frames where B pictures come right after the pause.
    int kPauseAfter = std::get<3>(GetParam()) ? 24 : 13;
    for (int p = kPauseAfter; bframes() > 0 && p < kPauseAfter + 4; ++p) {
        if (latePictures(p) > 0) {
            kPauseAfter = p;
            break;
        }
    }
    const std::vector<int> before = directOrder(frames, coder(), static_cast<size_t>(kPauseAfter));

    HostStream recorder(MediaSpec{.coder = coder(), .frameRate = spec.frameRate}, true);
    ASSERT_TRUE(recorder.start(mode()));
    auto feedAtPace = [&](int first, int last) {
        auto due = Clock::now();
        for (int i = first; i < last; ++i) {
            std::this_thread::sleep_until(due);
            ASSERT_EQ(recorder.feedTaken(frames[i], stampOf(i, 25)), RY_OK) << i;
            due += milliseconds(40);
        }
    };
    feedAtPace(0, kPauseAfter);
    const auto pauseStart = Clock::now();
    ASSERT_TRUE(recorder.waitPositions(before.size(), std::chrono::seconds(10)));
    EXPECT_EQ(recorder.positions(), stampsIn(before, 25));
    std::this_thread::sleep_until(pauseStart + std::chrono::seconds(1));
    feedAtPace(kPauseAfter, static_cast<int>(frames.size()));

    const auto lastBefore = std::find(order.begin(), order.end(), before.back());
    std::vector<int> expected = before;
    for (auto it = lastBefore + 1; it != order.end(); ++it)
        if (*it >= kPauseAfter)
            expected.push_back(*it);
    const size_t late = latePictures(kPauseAfter);
    if (bframes() == 0) {
        EXPECT_EQ(late, 0u);
    } else {
        EXPECT_GT(late, 0u) << "the pause should fall before B pictures";
    }
    RecordProperty("late_pictures", static_cast<int>(late));
    ASSERT_TRUE(recorder.waitPositions(expected.size()));
    EXPECT_TRUE(recorder.staysAt(expected.size(), milliseconds(300)));
    EXPECT_EQ(recorder.positions(), stampsIn(expected, 25));
    EXPECT_TRUE(recorder.waitFor([&] { return recorder.messages(RY_MSG_LATE_PICTURE) >= late; }));
    EXPECT_EQ(recorder.messages(RY_MSG_LATE_PICTURE), late);
    EXPECT_TRUE(recorder.waitDrawn(expected.size()));
    const auto hashes = recorder.hashes();
    for (int index : expected) {
        const uint32_t stamp = stampOf(index, 25);
        ASSERT_TRUE(hashes.count(stamp) && reference.count(stamp)) << index;
        EXPECT_EQ(hashes.at(stamp), reference.at(stamp)) << "picture of frame " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, HeldPictures,
    ::testing::Combine(::testing::Values(RY_CODER_H264, RY_CODER_H265), ::testing::Values(0, 2),
                       ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH, RY_PLAY_BUFFERED),
                       ::testing::Values(false)),
    configName);
// Key frames later pictures reach past (CRA): the pause falls in the second
// group of pictures, whose leading pictures refer to the first.
INSTANTIATE_TEST_SUITE_P(OpenGop, HeldPictures,
                         ::testing::Combine(::testing::Values(RY_CODER_H265), ::testing::Values(2),
                                            ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH,
                                                              RY_PLAY_BUFFERED),
                                            ::testing::Values(true)),
                         configName);

// A camera at one frame per second: each picture comes before the next
// frame is fed (whatever the bound: without the drain it would wait for that
// frame, or three, forever).
class OneFramePerSecond : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(OneFramePerSecond, EachPictureComesBeforeTheNextFrame) {
    const int coder = std::get<0>(GetParam());
    const MediaSpec spec = stream(coder, 0, 4, 25, 1);
    const auto &frames = testStream(spec);
    HostStream recorder(MediaSpec{.coder = coder, .frameRate = 1}, true);
    ASSERT_TRUE(recorder.start(std::get<1>(GetParam())));
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const auto fedAt = Clock::now();
        ASSERT_EQ(recorder.feedTaken(frames[i], stampOf(i, 1)), RY_OK);
        ASSERT_TRUE(recorder.waitPositions(static_cast<size_t>(i) + 1, std::chrono::seconds(10)))
            << "picture " << i;
        std::this_thread::sleep_until(fedAt + std::chrono::seconds(1));
    }
    EXPECT_EQ(recorder.positions(), stampsIn({0, 1, 2, 3}, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OneFramePerSecond,
    ::testing::Combine(::testing::Values(RY_CODER_H264, RY_CODER_H265),
                       ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH, RY_PLAY_BUFFERED)),
    [](const auto &param) {
        return std::string(std::get<0>(param.param) == RY_CODER_H265 ? "H265" : "H264") + "Mode" +
               std::to_string(std::get<1>(param.param));
    });

}  // namespace
}  // namespace rytest
