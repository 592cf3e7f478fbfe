// What the recorder writes plays back as a record file: every picture fed,
// in order, with its timestamp counted from the file's first picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "RecordFixture.h"

namespace recordt {
namespace {

// Each case records a generated stream through the engine, closes the record, then plays the file
// through a second handle and compares the decoded pictures' timestamps with those fed in. The
// parameters are coder, B-frame count and file extension.
class RecordedFile : public ::testing::TestWithParam<std::tuple<int, int, const char *>> {};

TEST_P(RecordedFile, PlaysEveryPictureItWasFed) {
    const auto [coder, bframes, extension] = GetParam();
    const TimedStream stream =
        timedStream(rytest::encoderDefaults(coder, 320, 240, 30, 10, bframes));
    rytest::TempDir dir;
    const std::string path = dir.file(std::string("recorded") + extension);
    const RecordParams params = recordParams(path);
    const MediaInfo info = vizt::streamInfo(static_cast<uint16_t>(coder));
    uint32_t record = 0;
    ASSERT_EQ(RY_OpenStreamRecord(&params, &info, &record), RY_OK);
    for (size_t i = 0; i < stream.units.size(); ++i) {
        const MediaInfo frame =
            vizt::frameInfo(stream.units[i], stream.pts[i], static_cast<uint16_t>(coder));
        int32_t status;
        // A busy recorder has not taken the frame, so the same one is offered again until the
        // status changes; skipping it would leave the file a picture short.
        while ((status = RY_InputRecordData(record, stream.units[i].data.data(),
                                            static_cast<int32_t>(stream.units[i].data.size()),
                                            &frame)) == RY_E_BUSY) {
        }
        ASSERT_EQ(status, RY_OK) << i;
    }
    // Closing writes out what is still queued, so it has to come before the file is opened for
    // playing.
    ASSERT_EQ(RY_CloseStreamRecord(record), RY_OK);

    uint32_t file = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &file), RY_OK);
    vizt::PortProbe probe;
    // Attached before play starts, so that the probe misses neither the first pictures nor the end
    // message.
    probe.attach(file);
    ASSERT_EQ(RY_SetSpeed(file, 4), RY_OK);
    ASSERT_EQ(RY_Play2(file, 0, RY_PLAY_SMOOTH), RY_OK);
    ASSERT_TRUE(probe.waitMessage(RY_MSG_FILE_END));
    EXPECT_EQ(RY_CloseRecFile(file), RY_OK);

    std::vector<uint32_t> expected(stream.pts);
    // Units are fed in decoding order, but pictures come out in presentation order: with B-frames,
    // times fed as 0, 120, 40, 80 are expected as 0, 40, 80, 120.
    std::sort(expected.begin(), expected.end());
    const auto pictures = probe.decoded();
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Played time counts from the earliest picture: if that was fed at 5000, one fed at 5040
        // must show 40.
        EXPECT_EQ(pictures[i].timestamp, static_cast<intptr_t>(expected[i] - expected[0])) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(CodersAndContainers, RecordedFile,
                         ::testing::Combine(::testing::Values(96, 150), ::testing::Values(0, 2),
                                            ::testing::Values(".ts", ".mkv", ".mp4")),
                         [](const auto &test) {
                             // GoogleTest allows no dot in a test name, so the + 1 steps past the
                             // extension's: (150, 2, ".mp4") becomes H265Bframesmp4.
                             return std::string(std::get<0>(test.param) == 150 ? "H265" : "H264") +
                                    (std::get<1>(test.param) ? "Bframes" : "") +
                                    (std::get<2>(test.param) + 1);
                         });

}  // namespace
}  // namespace recordt
