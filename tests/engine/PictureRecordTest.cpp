// The decode callback's picture record: the decoder's own planes, read by a
// host during the callback, hold exactly what a plain libavcodec decode of
// the same stream gives, at 8 and 10 bits, with the stream's colour space
// and range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PortProbe.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"

namespace vizt {
namespace {

// Each case has ffmpeg encode a short test pattern to a raw H.264 or H.265 stream, which is then
// decoded twice: directly, giving one hash per picture, and through a port, where a probe collects
// the callback's pictures. The two are compared by index, so the order of pictures matters as much
// as their content. The case supplies both the encoder's input and the format, colour space and
// range that the record must report.
struct RecordCase {
    const char *name;
    int coder;
    const char *pixelFormat;  // the encoder's input
    // Goes after the input on the command line, so it applies to the output. With "" the stream
    // carries no tag from here, and the cases then expect BT.601 and limited range.
    const char *colour;       // ffmpeg options that tag the stream, or ""
    int32_t format;           // what the record must say
    int32_t colorSpace;
    int32_t colorRange;
};

class PictureRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(PictureRecord, PlanesMatchAPlainDecode) {
    const RecordCase &c = GetParam();
    rytest::TempDir dir;
    const std::string path = dir.file(c.coder == 150 ? "s.h265" : "s.h264");
    // B-frames are off for both encoders, so decode order equals display order and picture i
    // belongs to frame i. x265 prints its own log, hence its separate log level.
    const std::string encoder = c.coder == 150
                                    ? "-c:v libx265 -x265-params log-level=error:bframes=0 -f hevc"
                                    : "-c:v libx264 -bf 0 -f h264";
    const std::string cmd = std::string(
                                "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc2=size=96x64:rate=25 -frames:v 12 -pix_fmt ") +
                            c.pixelFormat + " " + c.colour + " " + encoder + " '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto frames = rytest::splitAccessUnits(rytest::readFile(path), c.coder);
    const std::vector<std::string> expected = decodeDirectly(frames, c.coder).hashes;
    // One picture per access unit; without this, the indexes used below would not line up.
    ASSERT_EQ(expected.size(), frames.size());

    MediaInfo info = streamInfo(static_cast<uint16_t>(c.coder));
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
    PortProbe probe;
    // Attached before play starts, so that the first pictures are not missed.
    probe.attach(port, true);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    for (size_t i = 0; i < frames.size(); ++i) {
        MediaInfo frameInfo{};
        frameInfo.videoCoder = static_cast<uint16_t>(c.coder);
        frameInfo.keyFrame = frames[i].keyFrame ? 1 : 0;
        // 25 frames a second are 40 ms apart: frame 0 gets 0, frame 11 gets 440.
        frameInfo.wordA = static_cast<uint32_t>(i * 40);
        ASSERT_EQ(RY_InputData(port, frames[i].data.data(),
                               static_cast<int32_t>(frames[i].data.size()), &frameInfo),
                  RY_OK);
    }
    // A live stream is never flushed: the last pictures may stay in the decoder.
    ASSERT_TRUE(probe.waitPictures(frames.size() - 2));
    RY_CloseStream(port);
    const auto pictures = probe.decoded();
    // Runs over what arrived, not over what was fed: of 12 frames, the wait above guarantees only
    // 10 pictures.
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures[i].hash, expected[i]);
        EXPECT_EQ(pictures[i].record.format, c.format);
        EXPECT_EQ(pictures[i].record.width, 96);
        EXPECT_EQ(pictures[i].record.height, 64);
        EXPECT_EQ(pictures[i].record.colorSpace, c.colorSpace);
        EXPECT_EQ(pictures[i].record.colorRange, c.colorRange);
        EXPECT_EQ(pictures[i].record.planeCount, 3);
        // 4:2:0 chroma is halved both ways: 96x64 gives 48x32, in samples at 10 bits too.
        EXPECT_EQ(pictures[i].record.planes[1].width, 48);
        EXPECT_EQ(pictures[i].record.planes[1].rows, 32);
    }
}

// The names become part of the test names, so googletest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureRecord,
    ::testing::Values(RecordCase{"H265_8bit", 150, "yuv420p", "", RY_PICTURE_YUV420P,
                                 RY_COLOR_BT601, RY_RANGE_LIMITED},
                      RecordCase{"H265_10bit", 150, "yuv420p10le", "", RY_PICTURE_YUV420P10,
                                 RY_COLOR_BT601, RY_RANGE_LIMITED},
                      RecordCase{"H265_10bit_BT709_full", 150, "yuv420p10le",
                                 "-colorspace bt709 -color_range pc", RY_PICTURE_YUV420P10,
                                 RY_COLOR_BT709, RY_RANGE_FULL},
                      RecordCase{"H264_BT709", 96, "yuv420p", "-colorspace bt709",
                                 RY_PICTURE_YUV420P, RY_COLOR_BT709, RY_RANGE_LIMITED}),
    [](const auto &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vizt
