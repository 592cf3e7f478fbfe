// Pictures beyond the size bound, size and format changes under a live
// decoder, and parameter sets libavcodec's slice threads cannot take: fed
// through the engine's C calls as cameras send them.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <tuple>
#include <vector>

#include "CraftedKeyFrame.h"
#include "PortProbe.h"

namespace vizt {
namespace {

uint32_t timestampOf(size_t frame) { return 1000u + static_cast<uint32_t>(frame) * 40u; }

MediaFrame crafted(const rytest::CraftedSpec &spec) {
    MediaFrame unit;
    unit.data = rytest::craftedKeyFrame(spec);
    unit.keyFrame = true;
    return unit;
}

// The key frame from its first slice on: its parameter sets left out.
MediaFrame withoutParameterSets(const MediaFrame &key, int coder) {
    MediaFrame unit = key;
    for (size_t i = 0; i + 4 < key.data.size(); ++i) {
        if (key.data[i] == 0 && key.data[i + 1] == 0 && key.data[i + 2] == 1) {
            const uint8_t header = key.data[i + 3];
            const bool slice = coder == 150 ? ((header >> 1) & 0x3f) < 32
                                            : (header & 0x1f) >= 1 && (header & 0x1f) <= 5;
            if (slice) {
                unit.data.assign(key.data.begin() + static_cast<std::ptrdiff_t>(i), key.data.end());
                unit.data.insert(unit.data.begin(), 0);
                return unit;
            }
        }
    }
    return unit;
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class OversizedPictures : public ::testing::TestWithParam<std::tuple<int, int>> {};

// A key frame whose SPS claims 16384x8192 is refused at the input in every
// mode, before a decoder allocates for it; the port then waits for a key
// frame, and one within the bound plays, also one sent without its
// parameter sets (the refused frame's sets were not kept).
TEST_P(OversizedPictures, AreRefusedAtTheInputAndTheNextGoodKeyFramePlays) {
    const int coder = std::get<0>(GetParam());
    const int mode = std::get<1>(GetParam());
    const auto &stream = testStream(encoderDefaults(coder, 320, 240, 30, 10));
    OpenPort open(static_cast<uint16_t>(coder));
    ASSERT_EQ(open.status, RY_OK);
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, mode), RY_OK);
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), static_cast<uint16_t>(coder)), RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(5));

    const long before = peakResidentKb();
    const MediaFrame big = crafted({coder, 16384, 8192});
    EXPECT_EQ(feed(open.port, big, 5000, static_cast<uint16_t>(coder)), RY_E_PICTURE_TOO_LARGE);
    ASSERT_TRUE(probe.waitMessage(RY_MSG_PICTURE_TOO_LARGE));
    EXPECT_EQ(feed(open.port, stream[11], timestampOf(11), static_cast<uint16_t>(coder)),
              RY_E_NEED_KEY_FRAME);
    const size_t shown = probe.pictures();
    const MediaFrame key = withoutParameterSets(stream[20], coder);
    ASSERT_LT(key.data.size(), stream[20].data.size());
    ASSERT_EQ(feed(open.port, key, timestampOf(20), static_cast<uint16_t>(coder)), RY_OK);
    for (size_t i = 21; i < 30; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), static_cast<uint16_t>(coder)), RY_OK);
    }
    ASSERT_TRUE(probe.waitFor([&] {
        for (const auto &picture : probe.decoded()) {
            if (picture.timestamp == static_cast<intptr_t>(timestampOf(25))) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_GT(probe.pictures(), shown);
    for (const auto &picture : probe.decoded()) {
        EXPECT_EQ(picture.width, 320);
        EXPECT_NE(picture.timestamp, 5000);
    }
    // Decoding the claimed size would take gigabytes.
    EXPECT_LT(peakResidentKb() - before, 512 * 1024);
}

INSTANTIATE_TEST_SUITE_P(CodersAndModes, OversizedPictures,
                         ::testing::Combine(::testing::Values(96, 150),
                                            ::testing::Values(RY_PLAY_LOW_LATENCY, RY_PLAY_SMOOTH,
                                                              RY_PLAY_BUFFERED)),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param) == 96 ? "H264" : "H265") +
                                    "Mode" + std::to_string(std::get<1>(param.param));
                         });

class FormatChange : public ::testing::TestWithParam<std::tuple<int, int>> {};

// The stream changes size at a key frame (and back): every picture of both
// sizes is shown once, each at its size.
TEST_P(FormatChange, EveryPictureOfBothSizesIsShownOnce) {
    const int coder = std::get<0>(GetParam());
    const auto &small = testStream(encoderDefaults(coder, 320, 240, 20, 10, 2));
    const auto &large = testStream(encoderDefaults(coder, 640, 480, 20, 10, 2));
    OpenPort open(static_cast<uint16_t>(coder));
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, std::get<1>(GetParam())), RY_OK);
    size_t fed = 0;
    for (const auto *part : {&small, &large, &small}) {
        for (const MediaFrame &unit : *part) {
            ASSERT_EQ(feed(open.port, unit, timestampOf(fed), static_cast<uint16_t>(coder)), RY_OK);
            ++fed;
        }
    }
    ASSERT_TRUE(probe.waitPictures(fed));
    const auto pictures = probe.decoded();
    ASSERT_EQ(pictures.size(), fed);
    std::vector<int> times(fed, 0);
    for (const auto &picture : pictures) {
        const size_t frame = static_cast<size_t>(picture.timestamp - 1000) / 40;
        ASSERT_LT(frame, fed);
        ++times[frame];
        EXPECT_EQ(picture.width, frame >= 20 && frame < 40 ? 640 : 320) << frame;
    }
    EXPECT_EQ(times, std::vector<int>(fed, 1));
}

INSTANTIATE_TEST_SUITE_P(CodersAndModes, FormatChange,
                         ::testing::Combine(::testing::Values(96, 150),
                                            ::testing::Values(RY_PLAY_LOW_LATENCY,
                                                              RY_PLAY_BUFFERED)),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param) == 96 ? "H264" : "H265") +
                                    "Mode" + std::to_string(std::get<1>(param.param));
                         });

// An H.265 SPS with the range extension's persistent Rice adaptation and a
// PPS with wavefronts, whose slice has no entry points, as the first frame
// of a decoder: libavcodec's slice threads would read the state of a thread
// that only a slice with entry points sets up (a crash inside
// avcodec_send_packet). The lowest-latency mode decodes such a stream with
// one slice thread; the port plays on.
TEST(SliceThreads, AnSpsTheyCannotTakeIsDecodedWithOneThread) {
    const auto &stream = testStream(encoderDefaults(150, 320, 240, 20, 10));
    OpenPort open(150);
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    const MediaFrame rice = crafted({150, 128, 128, true});
    ASSERT_EQ(feed(open.port, rice, 5000, 150), RY_OK);
    for (size_t i = 10; i < 20; ++i) {
        const int32_t status = feed(open.port, stream[i], timestampOf(i), 150);
        ASSERT_TRUE(status == RY_OK || (status == RY_E_NEED_KEY_FRAME && i > 10)) << i;
    }
    ASSERT_TRUE(probe.waitFor([&] {
        for (const auto &picture : probe.decoded()) {
            if (picture.timestamp == static_cast<intptr_t>(timestampOf(15))) {
                return true;
            }
        }
        return false;
    }));
}

}  // namespace
}  // namespace vizt
