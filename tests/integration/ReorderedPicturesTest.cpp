// Reordered pictures through the exports. B-frames a stream does not
// announce: its SPS says nothing of reordering, so the decoder learns it from
// the pictures themselves; every picture fed is either shown, in order and
// once, or counted with RY_MSG_LATE_PICTURE. And steps of a paused B-frame
// stream, one frame fed for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "HostStream.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"

namespace rytest {
namespace {

using Clock = std::chrono::steady_clock;

// Each frame's timestamp (ms): 40 ms apart in presentation order, as cameras
// stamp their frames, or in decoding order. `order` lists the frames in
// presentation order.
std::vector<uint32_t> stampsOf(const std::vector<int> &order, bool decodingOrder) {
    std::vector<uint32_t> stamps(order.size());
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const auto index = static_cast<size_t>(order[rank]);
        stamps[index] = 1000u + static_cast<uint32_t>(decodingOrder ? index : rank) * 40u;
    }
    return stamps;
}

// Feeds frames [first, last) at 25 per second.
void feedAtPace(HostStream &recorder, const std::vector<MediaFrame> &frames,
                const std::vector<uint32_t> &stamps, size_t first, size_t last) {
    auto due = Clock::now();
    for (size_t i = first; i < last; ++i) {
        std::this_thread::sleep_until(due);
        ASSERT_EQ(recorder.feedTaken(frames[i], stamps[i]), RY_OK) << i;
        due += std::chrono::milliseconds(40);
    }
}

struct Case {
    const char *name;
    int frames, gop, bframes;
};

// Nine pictures, decoded I, I, then seven B; and a longer stream whose later
// groups the decoder knows how to reorder.
const Case kCases[] = {{"TwoKeysSevenB", 9, 8, 7}, {"ThreeB", 40, 20, 3}};

class UnannouncedReorder : public ::testing::TestWithParam<std::tuple<Case, int32_t>> {};

TEST_P(UnannouncedReorder, EveryPictureIsShownOrCounted) {
    const Case c = std::get<0>(GetParam());
    MediaSpec spec;
    spec.frames = c.frames;
    spec.gop = c.gop;
    spec.bframes = c.bframes;
    spec.unannouncedReorder = true;
    const auto &frames = testStream(spec);
    // The order a decoder told of the reordering beforehand puts out.
    const std::vector<int> order = directOrder(frames, spec.coder, frames.size(), nullptr, 16);
    ASSERT_EQ(order.size(), frames.size());
    HostStream recorder(MediaSpec{.coder = spec.coder, .frameRate = spec.frameRate}, true);
    ASSERT_TRUE(recorder.start(std::get<1>(GetParam())));
    feedAtPace(recorder, frames, stampsOf(order, false), 0, frames.size());
    const size_t total = frames.size();
    EXPECT_TRUE(recorder.waitFor([&] {
        return recorder.positionCount() + recorder.messages(RY_MSG_LATE_PICTURE) >= total;
    })) << recorder.positionCount()
        << " shown, " << recorder.messages(RY_MSG_LATE_PICTURE) << " counted";
    const std::vector<uint32_t> shown = recorder.positions();
    EXPECT_TRUE(recorder.staysAt(shown.size(), std::chrono::milliseconds(300)));
    EXPECT_EQ(shown.size() + recorder.messages(RY_MSG_LATE_PICTURE), total);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1], shown[i]) << "picture " << i;
    RecordProperty("shown", static_cast<int>(shown.size()));
    if (total > 20) {
        // Only the pictures of the first group may be lost to learning.
        EXPECT_GE(shown.size(), total - static_cast<size_t>(c.gop));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, UnannouncedReorder,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH,
                                                              RY_PLAY_BUFFERED)),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param).name) + "Mode" +
                                    std::to_string(std::get<1>(param.param));
                         });

// Stepping a paused B-frame stream as a host steps a file: once the
// pictures fed so far have shown, each step comes after one more frame, and
// shows one picture, whatever the frames' timestamps say.
using StepCase = std::tuple<int, bool, int32_t>;  // coder, stamps in decoding order, mode

class SteppedBFrames : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppedBFrames, EachStepShowsOnePicture) {
    const auto [coder, decodeOrder, mode] = GetParam();
    MediaSpec spec;
    spec.coder = coder;
    spec.frames = 50;
    spec.gop = 25;
    spec.bframes = 3;
    const auto &frames = testStream(spec);
    const std::vector<int> order = directOrder(frames, coder, frames.size());
    ASSERT_EQ(order.size(), frames.size());
    const std::vector<uint32_t> stamps = stampsOf(order, decodeOrder);
    HostStream recorder(MediaSpec{.coder = coder, .frameRate = spec.frameRate}, true);
    ASSERT_TRUE(recorder.start(mode));
    constexpr size_t kPauseAt = 30;
    feedAtPace(recorder, frames, stamps, 0, kPauseAt);
    // Every picture fed so far shows once the feed pauses.
    ASSERT_TRUE(recorder.waitPositions(kPauseAt, std::chrono::seconds(5)));
    ASSERT_EQ(recorder.control(RY_CTRL_PAUSE), RY_OK);
    for (size_t i = kPauseAt; i < kPauseAt + 8; ++i) {
        SCOPED_TRACE("step after frame " + std::to_string(i));
        const size_t before = recorder.positionCount();
        ASSERT_EQ(recorder.feedTaken(frames[i], stamps[i]), RY_OK);
        ASSERT_EQ(recorder.control(RY_CTRL_STEP), RY_OK);
        EXPECT_TRUE(recorder.waitPositions(before + 1, std::chrono::seconds(2)));
        EXPECT_TRUE(recorder.staysAt(before + 1, std::chrono::milliseconds(200)));
    }
    ASSERT_EQ(recorder.control(RY_CTRL_RESUME), RY_OK);
    const std::vector<uint32_t> shown = recorder.positions();
    std::vector<uint32_t> seen = shown;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "a picture shown twice";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SteppedBFrames,
    ::testing::Combine(::testing::Values(RY_CODER_H264, RY_CODER_H265), ::testing::Bool(),
                       ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_BUFFERED)),
    [](const auto &param) {
        return std::string(std::get<0>(param.param) == RY_CODER_H265 ? "H265" : "H264") +
               (std::get<1>(param.param) ? "DecodeOrderStamps" : "PresentationStamps") + "Mode" +
               std::to_string(std::get<2>(param.param));
    });

}  // namespace
}  // namespace rytest
