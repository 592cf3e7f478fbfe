// The picture format read from parameter sets before a decoder sees them:
// the size bound's edges, for both coders, and the H.265 SPS that
// libavcodec's slice threads cannot take.
#include <gtest/gtest.h>

#include "CraftedKeyFrame.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"
#include "engine/input/HevcSps.h"
#include "engine/input/PictureFormat.h"

namespace viz {
namespace {

struct SizeCase {
    int width, height;
    bool fits;
};

class PictureBound : public ::testing::TestWithParam<int> {};

TEST_P(PictureBound, TheParserGivesTheCodedSizeAndTheBoundHoldsAtItsEdges) {
    const int coder = GetParam();
    const SizeCase cases[] = {
        {320, 240, true},
        {RY_PICTURE_MAX_SIDE, 4320, true},  // exactly the pixel bound
        {4096, RY_PICTURE_MAX_SIDE, true},
        {RY_PICTURE_MAX_SIDE + 16, 16, false},
        {16, RY_PICTURE_MAX_SIDE + 16, false},
        {RY_PICTURE_MAX_SIDE, 4336, false},  // one row of blocks past the pixel bound
        {16384, 8192, false},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FormatProbe probe(rycodec::codingOf(coder));
        const std::vector<uint8_t> frame = rytest::craftedKeyFrame({coder, c.width, c.height});
        const PictureFormat format = probe.read(frame.data(), frame.size());
        EXPECT_EQ(format.width, c.width);
        EXPECT_EQ(format.height, c.height);
        EXPECT_EQ(pictureFits(format), c.fits);
    }
    // Without a slice the parser names no picture; that is no refusal.
    FormatProbe probe(rycodec::codingOf(coder));
    const uint8_t delimiter[] = {0, 0, 0, 1, 0x09, 0xf0};
    EXPECT_FALSE(probe.read(delimiter, sizeof delimiter).known());
    EXPECT_TRUE(pictureFits(PictureFormat{}));
}

INSTANTIATE_TEST_SUITE_P(Coders, PictureBound, ::testing::Values(RY_CODER_H264, RY_CODER_H265),
                         [](const auto &param) {
                             return param.param == RY_CODER_H264 ? "H264" : "H265";
                         });

TEST(HevcSps, OnlyAnSpsWithExtensionsOrOneThatCannotBeReadNeedsOneSliceThread) {
    const auto needs = [](const std::vector<uint8_t> &frame) {
        return hevcFrameNeedsOneSliceThread(frame.data(), frame.size());
    };
    EXPECT_FALSE(needs(rytest::craftedKeyFrame({RY_CODER_H265, 128, 128, false})));
    EXPECT_TRUE(needs(rytest::craftedKeyFrame({RY_CODER_H265, 128, 128, true})));
    // The SPS of a real encoder (VUI, short-term reference sets): none needed.
    const auto &stream = rytest::testStream(rytest::MediaSpec{RY_CODER_H265, 320, 240, 10});
    EXPECT_FALSE(needs(stream.front().data));
    // Cut short: not read to its end.
    std::vector<uint8_t> cut = stream.front().data;
    rycodec::NalUnit unit{};
    const rycodec::NalUnit *from = nullptr;
    while (rycodec::nextNalUnit(rycodec::Coding::H265, cut.data(), cut.size(), from, unit) &&
           unit.type != 33) {
        from = &unit;
    }
    ASSERT_EQ(unit.type, 33);
    EXPECT_TRUE(hevcSpsNeedsOneSliceThread(unit.data, unit.size / 2));
    EXPECT_FALSE(hevcSpsNeedsOneSliceThread(unit.data, unit.size));
}

}  // namespace
}  // namespace viz
