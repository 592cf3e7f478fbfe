// After garbled frames, the first clean key frame gives its picture and
// every one after it: in every play mode, on both coders, with and without
// B-frames, fed at the stream's pace through the exports. Checked group by
// group against a clean run.
#include <gtest/gtest.h>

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

using Clock = std::chrono::steady_clock;

uint32_t stampOf(int index) { return 900000u + static_cast<uint32_t>(index) * 40u; }

// The frame with its slice data after the first quarter overwritten by odd
// bytes (never a start code): the decoder reads its headers, then garbage.
MediaFrame garbled(const MediaFrame &frame) {
    MediaFrame out = frame;
    for (size_t i = out.data.size() / 4; i < out.data.size(); ++i)
        out.data[i] = static_cast<uint8_t>((0x5b + i * 29) | 1);
    return out;
}

using Config = std::tuple<int, int, int>;  // coder, B-frames, play mode

class CorruptRecovery : public ::testing::TestWithParam<Config> {};

TEST_P(CorruptRecovery, FirstCleanKeyFrameAfterGarbledFramesGivesItsGroupWhole) {
    const auto [coder, bframes, mode] = GetParam();
    MediaSpec spec;
    spec.coder = coder;
    spec.bframes = bframes;
    spec.frames = 50;
    spec.gop = 10;
    const auto &frames = testStream(spec);
    std::vector<int> keys;
    for (const MediaFrame &frame : frames)
        if (frame.keyFrame)
            keys.push_back(frame.index);
    ASSERT_EQ(keys, (std::vector<int>{0, 10, 20, 30, 40}));

    // Three frames garbled early in the second group, and the three just
    // before the fourth key frame, whose damage a decoder with frame threads
    // puts out only after that key frame went in.
    const std::set<int> bad = {12, 13, 14, 37, 38, 39};

    std::map<uint32_t, std::string> reference;
    {
        HostStream clean(MediaSpec{.coder = coder, .frameRate = 25}, true);
        ASSERT_TRUE(clean.start(RY_PLAY_LOW_LATENCY));
        for (const MediaFrame &frame : frames)
            ASSERT_EQ(clean.feedTaken(frame, stampOf(frame.index)), RY_OK);
        ASSERT_TRUE(clean.waitPositions(frames.size()));
        ASSERT_TRUE(clean.waitDrawn(frames.size()));
        reference = clean.hashes();
    }

    HostStream recorder(MediaSpec{.coder = coder, .frameRate = 25}, true);
    ASSERT_TRUE(recorder.start(mode));
    auto due = Clock::now();
    int group = -1;
    for (const MediaFrame &frame : frames) {
        std::this_thread::sleep_until(due);
        due += std::chrono::milliseconds(40);
        if (frame.keyFrame)
            ++group;
        const bool damagedGroup = group == 1 || group == 3;
        const int32_t status = recorder.feedTaken(bad.count(frame.index) ? garbled(frame) : frame,
                                                  stampOf(frame.index));
        if (damagedGroup && frame.index > 11) {
            EXPECT_TRUE(status == RY_OK || status == RY_E_NEED_KEY_FRAME ||
                        status == kDisplayDropped)
                << frame.index << ": " << status;
        } else {
            EXPECT_EQ(status, RY_OK) << "frame " << frame.index;
        }
    }
    // Groups 0, 2 and 4 whole, in order, each picture as in the clean run.
    std::vector<uint32_t> expected;
    for (int first : {0, 20, 40})
        for (int i = first; i < first + 10; ++i)
            expected.push_back(stampOf(i));
    ASSERT_TRUE(recorder.waitFor([&] {
        std::set<uint32_t> shown;
        for (uint32_t p : recorder.positions())
            shown.insert(p);
        for (uint32_t s : expected)
            if (!shown.count(s))
                return false;
        return true;
    })) << "a clean group is missing pictures";
    ASSERT_TRUE(recorder.waitDrawn(recorder.positionCount()));
    // Pictures in output order: each one's place in a clean decode grows.
    std::map<uint32_t, size_t> place;
    const std::vector<int> order = directOrder(frames, coder, frames.size());
    for (size_t i = 0; i < order.size(); ++i)
        place[stampOf(order[i])] = i;
    const std::vector<uint32_t> shown = recorder.positions();
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(place.at(shown[i - 1]), place.at(shown[i])) << "out of order at " << i;
    const auto hashes = recorder.hashes();
    for (int first : {0, 20, 40}) {
        SCOPED_TRACE("group from frame " + std::to_string(first));
        for (int i = first; i < first + 10; ++i)
            EXPECT_EQ(hashes.at(stampOf(i)), reference.at(stampOf(i))) << "picture of frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CorruptRecovery,
    ::testing::Combine(::testing::Values(RY_CODER_H264, RY_CODER_H265), ::testing::Values(0, 2),
                       ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH, RY_PLAY_BUFFERED)),
    [](const auto &p) {
        return std::string(std::get<0>(p.param) == RY_CODER_H265 ? "H265" : "H264") +
               (std::get<1>(p.param) ? "BFrames" : "NoBFrames") + "Mode" +
               std::to_string(std::get<2>(p.param));
    });

}  // namespace
}  // namespace rytest
