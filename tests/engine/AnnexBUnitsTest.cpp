// The input's reading of Annex B access units: units behind three- and
// four-byte start codes, key frames by their first slice, the parameter sets
// a port keeps; and the drain's idle delay.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "codec/AnnexB.h"
#include "codec/ParameterSets.h"
#include "engine/port/DecodeWorker.h"

namespace viz {
namespace {

using rycodec::AccessUnitScan;
using rycodec::Coding;
using rycodec::kPps;
using rycodec::kSps;
using rycodec::kVps;
using rycodec::NalUnit;
using rycodec::ParameterSets;
using Bytes = std::vector<uint8_t>;

// Collects the units by handing the last one found back to nextNalUnit as the place to go on from,
// with null for the first call. The bytes are copied out, so the tests compare contents and not
// pointers into the buffer.
std::vector<Bytes> unitsOf(Coding coding, const Bytes &data) {
    std::vector<Bytes> units;
    NalUnit unit{};
    const NalUnit *from = nullptr;
    while (nextNalUnit(coding, data.data(), data.size(), from, unit)) {
        units.emplace_back(unit.data, unit.data + unit.size);
        // The same object now serves as the previous unit and as the output, so nextNalUnit must
        // take what it needs from it before writing the next one.
        from = &unit;
    }
    return units;
}

TEST(AnnexBUnits, SplitsAtThreeAndFourByteStartCodesWithoutTheirZeros) {
    // The second unit ends at 0x1f. The zero after it belongs to the four-byte start code that
    // follows, and a search for three-byte codes alone would count it as a fourth byte of the
    // unit.
    const Bytes data = {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x67, 0x42, 0x1f, 0, 0, 0, 1, 0x65, 0x88};
    EXPECT_EQ(unitsOf(Coding::H264, data),
              (std::vector<Bytes>{{0x09, 0xf0}, {0x67, 0x42, 0x1f}, {0x65, 0x88}}));
    // One zero before the 0x01 is no start code, so the buffer holds no unit at all.
    EXPECT_TRUE(unitsOf(Coding::H264, {0x67, 0x42, 0x00, 0x01}).empty());
    EXPECT_TRUE(unitsOf(Coding::H264, {0, 0, 1}).empty());  // a start code with no unit
    // Bytes ahead of the first start code belong to no unit and are dropped.
    EXPECT_EQ(unitsOf(Coding::H264, {0x12, 0x34, 0, 0, 1, 0x41}), (std::vector<Bytes>{{0x41}}));
}

TEST(AnnexBUnits, KeyFramesByTheirFirstSliceAndParameterSetsBeforeIt) {
    struct Case {
        const char *name;
        Coding coding;
        Bytes data;
        // An H.265 CRA picture sets only the first flag, while IDR and BLA pictures set both.
        bool randomAccess, closedKey;
        // Mask of the sets found ahead of the first slice; a set behind it leaves its bit clear.
        unsigned sets;
    };
    const Coding h264 = Coding::H264, h265 = Coding::H265;
    // H.264 keeps the unit type in the low five bits, so 0x65 and 0x25 are both type 5, an IDR
    // slice. H.265 keeps it in the six bits above the lowest, so 0x2a is type 21, a CRA, and 0x2c
    // is the reserved type 22.
    const std::vector<Case> cases = {
        {"h264 delimiter, sps, pps, idr",
         h264,
         {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x65, 0x88},
         true,
         true,
         kSps | kPps},
        {"h264 sei, idr", h264, {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x25, 0x88}, true, true, 0},
        {"h264 sps, non-idr slice",
         h264,
         {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x41, 0x9a},
         false,
         false,
         kSps},
        {"h264 sets after the first slice",
         h264,
         {0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x67, 0x42},
         false,
         false,
         0},
        {"h265 delimiter, vps, sps, pps, cra",
         h265,
         {0,    0,    1,    0x46, 0x01, 0x10, 0,    0,    1,    0x40, 0x01, 0x0c, 0,    0,    1,
          0x42, 0x01, 0x01, 0,    0,    1,    0x44, 0x01, 0xc1, 0,    0,    1,    0x2a, 0x01, 0xaf},
         true,
         false,
         kVps | kSps | kPps},
        {"h265 idr_w_radl", h265, {0, 0, 0, 1, 0x26, 0x01, 0xaf}, true, true, 0},
        {"h265 idr_n_lp", h265, {0, 0, 0, 1, 0x28, 0x01, 0xaf}, true, true, 0},
        {"h265 bla_w_lp", h265, {0, 0, 0, 1, 0x20, 0x01, 0xaf}, true, true, 0},
        {"h265 trail_r", h265, {0, 0, 0, 1, 0x02, 0x01, 0xd0}, false, false, 0},
        {"h265 reserved irap 22", h265, {0, 0, 0, 1, 0x2c, 0x01, 0xd0}, false, false, 0},
    };
    for (const Case &c : cases) {
        const AccessUnitScan scan = scanAccessUnit(c.coding, c.data.data(), c.data.size());
        EXPECT_EQ(scan.randomAccess, c.randomAccess) << c.name;
        EXPECT_EQ(scan.closedKey, c.closedKey) << c.name;
        EXPECT_EQ(scan.parameterSets, c.sets) << c.name;
    }
}

TEST(ParameterSets, KeepsTheLastOfEachKindAndWritesThemBehindFourByteStartCodes) {
    ParameterSets sets(Coding::H264);
    const Bytes first = {0, 0, 1, 0x67, 0x42, 0x01, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x65, 0x88};
    sets.learn(first.data(), first.size());
    EXPECT_TRUE(sets.complete());
    // Only the SPS is replaced here: the PPS with 0x00 comes after the slice 0x41, so the one with
    // 0xce from the first unit stays.
    const Bytes newSps = {
        0,    0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1,    0x67, 0x42,
        0x02, 0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x68, 0x00};  // a PPS after the slice is not taken
    sets.learn(newSps.data(), newSps.size());
    Bytes out;
    sets.appendTo(out);
    // The sets were learned behind start codes of both lengths but come out behind four bytes
    // each, SPS first: 4 + 3 + 4 + 2 = 13 bytes.
    EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0x67, 0x42, 0x02, 0, 0, 0, 1, 0x68, 0xce}));
    EXPECT_EQ(sets.bytes(), out.size());

    ParameterSets hevc(Coding::H265);
    // H.265 needs a VPS too, so an SPS and a PPS are not enough. The VPS learned later completes
    // them without the others being sent again.
    const Bytes noVps = {0, 0, 1, 0x42, 0x01, 0x01, 0, 0, 1, 0x44, 0x01, 0xc1};
    hevc.learn(noVps.data(), noVps.size());
    EXPECT_FALSE(hevc.complete());
    const Bytes vps = {0, 0, 1, 0x40, 0x01, 0x0c};
    hevc.learn(vps.data(), vps.size());
    EXPECT_TRUE(hevc.complete());
}

TEST(HeldPictureDrain, WaitsTwoFrameIntervalsWithinOneHundredAndTwoHundredFiftyMilliseconds) {
    using std::chrono::milliseconds;
    // Two intervals at 25 fps are 80 ms, raised to 100; at 10 fps they are 200 ms, kept as they
    // are; at 1 fps they are 2000 ms, cut to 250. A rate of 0 has no interval and gets the lower
    // bound.
    const std::vector<std::pair<int32_t, milliseconds>> cases = {
        {25, milliseconds(100)},  {60, milliseconds(100)}, {10, milliseconds(200)},
        {8, milliseconds(250)},   {1, milliseconds(250)},  {0, milliseconds(100)},
        {1000, milliseconds(100)}};
    for (const auto &[rate, delay] : cases)
        EXPECT_EQ(DecodeWorker::idleDelay(rate), delay) << rate << " fps";
}

}  // namespace
}  // namespace viz
