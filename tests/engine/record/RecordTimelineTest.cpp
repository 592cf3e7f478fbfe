// The timeline of a recorded file as the ffprobe command reads it: the
// first picture at 0, decoding times evenly spaced, and the duration of the
// content, in each container, with and without B-frames; and the sound a
// record object is fed, beside the video over the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "RecordFixture.h"

namespace recordt {
namespace {

constexpr double kFrame = 0.040;  // 25 fps
constexpr size_t kFrames = 100;   // 4 s
constexpr double kContent = kFrames * kFrame;

// The most frames any frame comes before its place in presentation order.
size_t reorderDepth(const TimedStream &stream) {
    std::vector<uint32_t> sorted(stream.pts);
    std::sort(sorted.begin(), sorted.end());
    size_t depth = 0;
    for (size_t i = 0; i < stream.pts.size(); ++i) {
        const auto place =
            size_t(std::lower_bound(sorted.begin(), sorted.end(), stream.pts[i]) - sorted.begin());
        depth = std::max(depth, i > place ? i - place : 0);
    }
    return depth;
}

// The duration in an MP4's movie header, in seconds; NaN without one.
double movieHeaderDuration(const std::string &path) {
    const std::vector<uint8_t> bytes = rytest::readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("mvhd");
    if (at == std::string::npos || at + 32 > bytes.size()) {
        return std::nan("");
    }
    auto big = [&](size_t from, int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value = (value << 8) | bytes[from + size_t(i)];
        }
        return value;
    };
    const bool wide = bytes[at + 4] == 1;
    const double scale = double(big(at + (wide ? 24 : 16), 4));
    return double(big(at + (wide ? 28 : 20), wide ? 8 : 4)) / scale;
}

void recordStream(const TimedStream &stream, const std::string &path) {
    const RecordParams params = recordParams(path, RY_RECORD_CONTENT_VIDEO_ONLY);
    MediaInfo open{};
    open.videoCoder = uint16_t(stream.spec.coder);
    uint32_t handle = 0;
    ASSERT_EQ(RY_OpenStreamRecord(&params, &open, &handle), RY_OK);
    for (size_t i = 0; i < stream.units.size(); ++i) {
        MediaInfo info{};
        info.videoCoder = uint16_t(stream.spec.coder);
        info.wordA = stream.pts[i];
        ASSERT_EQ(RY_InputRecordData(handle, stream.units[i].data.data(),
                                     int32_t(stream.units[i].data.size()), &info),
                  RY_OK)
            << i;
    }
    ASSERT_EQ(RY_CloseStreamRecord(handle), RY_OK);
}

class RecordTimeline : public ::testing::TestWithParam<std::tuple<int, int, const char *>> {};

TEST_P(RecordTimeline, FirstPictureAtZeroEvenDecodingTimesAndTheContentsDuration) {
    const auto [coder, bframes, extension] = GetParam();
    const TimedStream stream =
        timedStream(rytest::encoderDefaults(coder, 320, 240, int(kFrames), 10, bframes));
    ASSERT_EQ(reorderDepth(stream) > 0, bframes > 0);
    rytest::TempDir dir;
    const std::string path = dir.file(std::string("timeline") + extension);
    recordStream(stream, path);
    const Probed file = ffprobe(path);
    ASSERT_TRUE(file.ran) << "ffprobe could not read " << path;
    ASSERT_EQ(file.video.size(), kFrames);
    double firstPicture = INFINITY;
    for (const ProbedPacket &packet : file.video) {
        firstPicture = std::min(firstPicture, packet.pts);
    }
    const bool ts = std::string(extension) == ".ts";
    // MPEG-TS has no time before 0: its pictures follow the first decoding
    // time by the stream's decoding delay, no more.
    const double expectedStart = ts ? double(reorderDepth(stream)) * kFrame : 0.0;
    EXPECT_NEAR(firstPicture, expectedStart, 0.001);
    EXPECT_NEAR(file.start, expectedStart, 0.001);
    EXPECT_NEAR(file.duration, kContent, kFrame);
    if (std::string(extension) == ".mp4") {
        // Where readers that go by the header (GStreamer's) find it.
        EXPECT_NEAR(movieHeaderDuration(path), kContent, kFrame);
    }
    if (std::string(extension) != ".mkv") {  // Matroska stores no decoding times
        if (ts) {
            EXPECT_NEAR(file.video.front().dts, 0.0, 0.001);
        }
        for (size_t i = 1; i < file.video.size(); ++i) {
            EXPECT_NEAR(file.video[i].dts - file.video[i - 1].dts, kFrame, 0.001) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CodersAndContainers, RecordTimeline,
                         ::testing::Combine(::testing::Values(96, 150), ::testing::Values(0, 2),
                                            ::testing::Values(".ts", ".mkv", ".mp4")));

}  // namespace
}  // namespace recordt
