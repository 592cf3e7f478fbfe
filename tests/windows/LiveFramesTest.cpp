// Live frames through the display library's exports under Wine: every
// picture arrives with its timestamp, in order, and its drawn pixels are
// the ones a plain decode and conversion by the ffmpeg command on Linux gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostStream.h"
#include "TestMedia.h"
#include "WineMedia.h"

namespace rytest {
namespace {

struct LiveCase {
    const char *file;
    int coder;
};

class LiveFrames : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveFrames, ShowTheLinuxPicturesInOrder) {
    const std::string path = wineMedia(GetParam().file);
    const std::vector<MediaFrame> frames = splitAccessUnits(readFile(path), GetParam().coder);
    const std::vector<std::string> expected = readLines(path + ".bgr0.md5");
    ASSERT_EQ(frames.size(), expected.size());
    HostStream recorder(MediaSpec{.coder = GetParam().coder, .frameRate = 25}, true);
    ASSERT_TRUE(recorder.start(RY_PLAY_LOW_LATENCY));
    for (const MediaFrame &frame : frames)
        ASSERT_EQ(recorder.feedTaken(frame, static_cast<uint32_t>(frame.index) * 40), RY_OK)
            << frame.index;
    ASSERT_TRUE(recorder.waitDrawn(frames.size()));
    recorder.close();

    std::vector<uint32_t> times;
    for (size_t i = 0; i < frames.size(); ++i)
        times.push_back(static_cast<uint32_t>(i) * 40);
    EXPECT_EQ(recorder.positions(), times);
    std::vector<std::string> drawn;
    for (const auto &[time, hash] : recorder.hashes())
        drawn.push_back(hash);
    EXPECT_EQ(drawn, expected);
}

INSTANTIATE_TEST_SUITE_P(Coders, LiveFrames,
                         ::testing::Values(LiveCase{"live.h264", RY_CODER_H264},
                                           LiveCase{"live.h265", RY_CODER_H265}),
                         [](const auto &param) {
                             return std::string(param.param.coder == RY_CODER_H264 ? "H264"
                                                                                   : "H265");
                         });

}  // namespace
}  // namespace rytest
