// ryplay --file (a record file through the record-file display) and
// ryplay --snapshot-from-file (RySnapshotFromFile), on generated files.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "ToolRun.h"

namespace {

using hosttest::MediaFolder;
using hosttest::ParseSummary;
using hosttest::RunRyplay;

MediaFolder &Media() {
    static MediaFolder folder;
    return folder;
}

// B-frames are stored in another order than they are shown, so the last picture shown need not be
// the last one read.
const char kBframes[] = "-c:v libx264 -bf 2 -g 25";

// 2 s of pictures played to the end, which the tool tells with the last
// picture, not after a quiet spell: within a second of the file's length at
// the speed.
TEST(RyplayFile, PlaysARecordFileToItsEndAndTellsItAtTheLastPicture) {
    struct Case {
        const char *name, *encoder, *speed;
        int divisor;  // the speed's
    };
    // The raw .h264 case has no container to give it timestamps, unlike the MKV and MP4 ones.
    for (const Case &c : {Case{"file.mkv", kBframes, "4/1", 4},
                          Case{"end.h264", "-c:v libx264 -bf 3 -g 25 -f h264", "1/1", 1},
                          Case{"end.mp4", kBframes, "1/1", 1}}) {
        SCOPED_TRACE(c.name);
        const auto file = Media().Encode(c.name, c.encoder);
        ASSERT_FALSE(file.empty());
        // Taken after the encoding, so that only the tool's own run, its start included, counts
        // against the limit.
        const auto start = std::chrono::steady_clock::now();
        const auto result = RunRyplay({"--file", "--speed", c.speed, file.string()});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.status, 0) << result.err;
        const auto summary = ParseSummary(result.err);
        ASSERT_TRUE(summary) << result.err;
        EXPECT_EQ(summary->shown, 50u);
        // 50 pictures at 25 fps are 40 ms apart, so the last one starts at 49 * 40 = 1960 ms, not
        // at 2000.
        EXPECT_NE(result.err.find("end of file: positions stopped at 1960 ms"), std::string::npos)
            << result.err;
        // The limit is 2000 / 4 + 1000 = 1500 ms at speed 4/1 and 3000 ms at 1/1.
        EXPECT_LT(took, std::chrono::milliseconds(2000 / c.divisor + 1000)) << result.err;
    }
}

TEST(RyplayFile, PausesAndStepsARecordFile) {
    const auto file = Media().Encode(
        "step.mp4", "-c:v libx265 -tag:v hvc1 -x265-params log-level=error:keyint=25");
    ASSERT_FALSE(file.empty());
    const auto result = RunRyplay({"--file", "--pause-at", "10", "--step", "3", "--pause-ms", "200",
                                   "--speed", "2/1", file.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("3 of 3 steps showed a picture"), std::string::npos) << result.err;
    const auto summary = ParseSummary(result.err);
    ASSERT_TRUE(summary) << result.err;
    // The stepped pictures count as shown too, so the total stays at 50: pausing and stepping
    // neither lose a picture nor show one twice.
    EXPECT_EQ(summary->shown, 50u);
}

TEST(RyplayFile, WritesAPictureOfARecordFile) {
    const auto file =
        Media().Encode("shot.ts", "-c:v libx265 -x265-params log-level=error:keyint=25");
    ASSERT_FALSE(file.empty());
    const auto image = Media().path() / "from-file.png";
    // Only the width is given; the height follows from the 4:3 picture, 160 * 3 / 4 = 120.
    const auto result = RunRyplay({"--snapshot-from-file", image.string(), "--offset", "1000",
                                   "--width", "160", file.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    // The PNG header's width and height, big-endian at bytes 16 and 20.
    std::ifstream in(image, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char *>(head), sizeof head);
    // A file shorter than 24 bytes fails the read and stops here, before zeros are compared as
    // sizes.
    ASSERT_TRUE(in.good());
    // The low two bytes of each four-byte field are enough for sizes below 65536.
    EXPECT_EQ((head[18] << 8) | head[19], 160);
    EXPECT_EQ((head[22] << 8) | head[23], 120);
}

TEST(RyplayFile, RefusesWhatItCannotPlayOrDo) {
    const auto text = Media().path() / "words.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool opens it.
    std::ofstream(text) << "only words\n";
    const auto file = Media().Encode("refuse.mkv", kBframes);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 1 means the command line was accepted but the file could not be played or had no
    // picture at that offset. Status 2 means the command line itself was refused: --fast with
    // --file, --offset without --snapshot-from-file, or a width of 9000.
    const Case cases[] = {
        {{"--file", text.string()}, 1},
        {{"--file", (Media().path() / "missing.mp4").string()}, 1},
        {{"--snapshot-from-file", (Media().path() / "x.png").string(), "--offset", "60000",
          file.string()},
         1},
        {{"--file", "--fast", file.string()}, 2},
        {{"--offset", "40", file.string()}, 2},
        {{"--snapshot-from-file", (Media().path() / "y.png").string(), "--width", "9000",
          file.string()},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const auto result = RunRyplay(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
    }
}

}  // namespace
