/*
 * Makes one small stream per coder and checks it in three ways: the key frame flags and leading
 * parameter sets of its access units, the picture size decoded from those units written back to a
 * file, and the host header built for one unit.
 */
#include "ReferenceDecode.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class GeneratedStreamTest : public ::testing::TestWithParam<int> {};

// The streams look like a camera's: regular key frames that begin with their
// parameter sets, one access unit per frame, decodable at the asked size.
TEST_P(GeneratedStreamTest, KeyFramesStartWithParameterSetsAtEveryGop) {
    rytest::MediaSpec spec;
    spec.coder = GetParam();
    spec.width = 176;
    spec.height = 144;
    spec.frames = 24;
    spec.gop = 8;
    const auto &frames = rytest::testStream(spec);
    ASSERT_EQ(frames.size(), 24u);
    for (const auto &frame : frames) {
        SCOPED_TRACE(frame.index);
        // With 24 frames and a gop of 8, frames 0, 8 and 16 must be key frames. Comparing for
        // equality also fails on a parameter set that starts a frame in between.
        const bool expectKey = frame.index % spec.gop == 0;
        EXPECT_EQ(frame.keyFrame, expectKey);
        EXPECT_EQ(rytest::startsWithParameterSet(frame, spec.coder), expectKey);
    }

    rytest::TempDir dir;
    const std::string path = dir.file(spec.coder == RY_CODER_H265 ? "s.hevc" : "s.h264");
    {
        // The inner block closes the file, and so flushes it, before decodedSize reads it by path.
        std::ofstream out(path, std::ios::binary);
        for (const auto &frame : frames)
            out.write(reinterpret_cast<const char *>(frame.data.data()),
                      static_cast<std::streamsize>(frame.data.size()));
    }
    int width = 0, height = 0;
    ASSERT_TRUE(rytest::decodedSize(path, width, height));
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);

    // Frame 8 is the second key frame; at the default 25 frames a second its time is 8 * 40 = 320
    // ms.
    const FrameHeader header = rytest::frameHeader(frames[8], spec, 320);
    EXPECT_EQ(header.coder, spec.coder);
    EXPECT_EQ(header.frameKind & 3u, 0u);
    EXPECT_EQ(header.wordA, 320u);
    EXPECT_EQ(header.data, frames[8].data.data());
    EXPECT_EQ(header.dataLength, static_cast<int32_t>(frames[8].data.size()));
}

INSTANTIATE_TEST_SUITE_P(Coders, GeneratedStreamTest,
                         ::testing::Values(RY_CODER_H264, RY_CODER_H265));

}  // namespace
