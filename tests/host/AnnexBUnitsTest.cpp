// The rewrite of access units into what the display library expects: a
// four-byte start code and, on key frames, the parameter sets first.
#include <gtest/gtest.h>

#include <vector>

#include "AnnexBUnits.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(AnnexBUnitsTest, SplitsOnThreeAndFourByteStartCodes) {
    const Bytes data = {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB, 0, 0, 0, 0, 1, 0x65, 0xCC};
    const auto units = SplitAnnexB(rycodec::Coding::H264, data.data(), data.size());
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(Bytes(units[0].data, units[0].data + units[0].size), (Bytes{0x67, 0xAA}));
    EXPECT_EQ(Bytes(units[1].data, units[1].data + units[1].size), (Bytes{0x68, 0xBB}));
    EXPECT_EQ(Bytes(units[2].data, units[2].data + units[2].size), (Bytes{0x65, 0xCC}));
    EXPECT_TRUE(SplitAnnexB(rycodec::Coding::H264, data.data(), 2).empty());
    EXPECT_TRUE(SplitAnnexB(rycodec::Coding::H264, nullptr, 0).empty());
}

struct RewriteCase {
    const char *name;
    rycodec::Coding codec;
    Bytes header;  // parameter sets known before the frame (stream header)
    Bytes frame;
    bool keyFrame;
    Bytes expected;
};

// Test names and failure messages show the case's name only.
void PrintTo(const RewriteCase &c, std::ostream *os) { *os << c.name; }

class AccessUnitRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(AccessUnitRewrite, GivesTheBytesToFeed) {
    const RewriteCase &c = GetParam();
    rycodec::ParameterSets sets(c.codec);
    sets.learn(c.header.data(), c.header.size());
    EXPECT_EQ(BuildAccessUnit(c.codec, c.frame.data(), c.frame.size(), c.keyFrame, sets),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessUnitRewrite,
    ::testing::Values(
        RewriteCase{"H264ThreeByteStartCodeWidened",
                    rycodec::Coding::H264,
                    {},
                    {0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 3},
                    true,
                    {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x65, 3}},
        // An SEI (6) or a delimiter (9) first: the frame's own SPS and PPS move to the front.
        RewriteCase{
            "H264SeiFirstKeyFrame",
            rycodec::Coding::H264,
            {},
            {0, 0, 0, 1, 0x06, 9, 0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x65, 3},
            true,
            {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x06, 9, 0, 0, 0, 1, 0x65, 3}},
        // A key frame without parameter sets gets those of the stream header.
        RewriteCase{"H264KeyFrameWithoutSets",
                    rycodec::Coding::H264,
                    {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2},
                    {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 3},
                    true,
                    {0, 0, 0, 1, 0x67, 1,    0, 0, 0, 1, 0x68, 2,
                     0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 3}},
        RewriteCase{"H264OtherFrameUntouched",
                    rycodec::Coding::H264,
                    {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2},
                    {0, 0, 0, 1, 0x41, 7},
                    false,
                    {0, 0, 0, 1, 0x41, 7}},
        // H.265: VPS (0x40), SPS (0x42), PPS (0x44) in that order before an SEI (0x4E).
        RewriteCase{"H265SetsInFront",
                    rycodec::Coding::H265,
                    {0, 0, 0, 1, 0x40, 1, 1, 0, 0, 0, 1, 0x42, 1, 2},
                    {0, 0, 1, 0x4E, 1, 5, 0, 0, 1, 0x44, 1, 3, 0, 0, 1, 0x26, 1, 4},
                    true,
                    {0,    0, 0, 1, 0x40, 1, 1, 0,    0, 0, 1, 0x42, 1, 2, 0,    0, 0, 1,
                     0x44, 1, 3, 0, 0,    0, 1, 0x4E, 1, 5, 0, 0,    0, 1, 0x26, 1, 4}},
        // Without any known SPS there is nothing to put first.
        RewriteCase{"H264NoSetsKnown",
                    rycodec::Coding::H264,
                    {},
                    {0, 0, 0, 1, 0x06, 9, 0, 0, 0, 1, 0x65, 3},
                    true,
                    {0, 0, 0, 1, 0x06, 9, 0, 0, 0, 1, 0x65, 3}},
        RewriteCase{"NoStartCodeUnchanged",
                    rycodec::Coding::H264,
                    {},
                    {0x12, 0x34, 0x56},
                    true,
                    {0x12, 0x34, 0x56}}),
    [](const ::testing::TestParamInfo<RewriteCase> &param) {
        return std::string(param.param.name);
    });

TEST(AnnexBUnitsTest, LaterParameterSetsReplaceEarlierOnes) {
    rycodec::ParameterSets sets(rycodec::Coding::H264);
    const Bytes first = {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 1};
    const Bytes second = {0, 0, 0, 1, 0x67, 2};
    sets.learn(first.data(), first.size());
    sets.learn(second.data(), second.size());
    Bytes out;
    sets.appendTo(out);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0x67, 2, 0, 0, 0, 1, 0x68, 1}));
}

}  // namespace
