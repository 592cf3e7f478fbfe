// The reader's timestamps: a raw Annex B file holds none, so its frames are
// stamped by their place in presentation order; with B-frames they come out
// as the same stream's timestamps in a container.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "StreamReader.h"
#include "ToolRun.h"

namespace {

using hosttest::MediaFolder;

MediaFolder &Media() {
    static MediaFolder folder;
    return folder;
}

std::vector<uint32_t> Stamps(const std::filesystem::path &file) {
    std::string error;
    auto reader = StreamReader::Open(file.string(), error);
    EXPECT_TRUE(reader) << error;
    std::vector<uint32_t> stamps;
    StreamFrame frame;
    while (reader && reader->Next(frame, error) > 0)
        stamps.push_back(frame.timestampMs);
    return stamps;
}

struct RawCase {
    const char *name;
    const char *encoder;
    const char *toAnnexB;  // the filter and format that write the same frames raw
};

const RawCase kRaw[] = {
    {"H264ThreeB", "-c:v libx264 -bf 3 -g 25", "-bsf:v h264_mp4toannexb -f h264"},
    {"H264SevenBTwoKeysIn9", "-c:v libx264 -bf 7 -g 8", "-bsf:v h264_mp4toannexb -f h264"},
    {"H265ThreeB", "-c:v libx265 -x265-params log-level=error:bframes=3:keyint=25",
     "-bsf:v hevc_mp4toannexb -f hevc"},
    {"H265OpenGop", "-c:v libx265 -x265-params log-level=error:bframes=3:keyint=10:open-gop=1",
     "-bsf:v hevc_mp4toannexb -f hevc"},
};

void PrintTo(const RawCase &c, std::ostream *os) { *os << c.name; }

class RawTimestamps : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawTimestamps, AreTheContainersPresentationTimes) {
    const std::string name = GetParam().name;
    const auto mkv = Media().Encode(name + ".mkv", GetParam().encoder);
    ASSERT_FALSE(mkv.empty());
    const auto raw = Media().path() / (name + ".raw");
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + mkv.string() +
                                "' -c copy " + GetParam().toAnnexB + " '" + raw.string() +
                                "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint32_t> expected = Stamps(mkv);
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(Stamps(raw), expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, RawTimestamps, ::testing::ValuesIn(kRaw),
                         [](const auto &param) { return std::string(param.param.name); });

struct ReadFrame {
    std::vector<uint8_t> data;
    bool keyFrame;
    uint32_t timestampMs;
    int64_t decodeMs;
    bool operator==(const ReadFrame &other) const {
        return data == other.data && keyFrame == other.keyFrame &&
               timestampMs == other.timestampMs && decodeMs == other.decodeMs;
    }
};

std::vector<ReadFrame> ReadAll(StreamReader &reader) {
    std::vector<ReadFrame> frames;
    StreamFrame frame;
    std::string error;
    while (reader.Next(frame, error) > 0)
        frames.push_back({frame.data, frame.keyFrame, frame.timestampMs, frame.decodeMs});
    return frames;
}

// A looping wall reads its files again from the start: the same frames,
// timestamps and parameter sets in front of the first key frame as the first
// time, after the whole file and after part of it; raw files, containers,
// B-frames.
TEST(StreamReaderRewind, ReadsTheSameFramesAgain) {
    const struct {
        const char *file, *encoder;
    } cases[] = {
        {"rewind.h264", "-c:v libx264 -bf 0 -g 25"},
        {"rewind-b.h264", "-c:v libx264 -bf 3 -g 10"},
        {"rewind.hevc", "-c:v libx265 -x265-params log-level=error:bframes=3:keyint=25"},
        {"rewind.mp4", "-c:v libx264 -bf 2 -g 25"},
        {"rewind.mkv", "-c:v libx265 -x265-params log-level=error:keyint=10"},
        {"rewind.ts", "-c:v libx264 -g 25"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = Media().Encode(c.file, c.encoder);
        ASSERT_FALSE(file.empty());
        std::string error;
        auto reader = StreamReader::Open(file.string(), error);
        ASSERT_TRUE(reader) << error;
        const std::vector<ReadFrame> first = ReadAll(*reader);
        ASSERT_EQ(first.size(), 50u);
        ASSERT_TRUE(reader->Rewind(error)) << error;
        EXPECT_TRUE(ReadAll(*reader) == first);
        // Halfway through, then from the start again.
        ASSERT_TRUE(reader->Rewind(error)) << error;
        StreamFrame frame;
        for (int i = 0; i < 20; ++i)
            ASSERT_GT(reader->Next(frame, error), 0);
        ASSERT_TRUE(reader->Rewind(error)) << error;
        EXPECT_TRUE(ReadAll(*reader) == first);
    }
}

}  // namespace
