// ryplay's command line: options that the way of running would ignore,
// output paths that cannot be written (both refused before anything plays),
// and the status names of the failure lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolRun.h"

namespace {

using hosttest::Lines;
using hosttest::MediaFolder;
using hosttest::RunRyplay;

// The static is built on the first call and kept until the program ends, so the tests here share
// one folder. A file left by one test is still there for the next, which is why a test that
// records removes its target first.
MediaFolder &Media() {
    static MediaFolder folder;
    return folder;
}

// Without B-frames and with a key frame at least every 25 frames. The path comes back empty when
// encoding fails, so callers check it before use.
std::filesystem::path Stream() { return Media().Encode("plain.h264", "-c:v libx264 -bf 0 -g 25"); }

struct UsageCase {
    std::vector<std::string> args;  // FILE is added at the end unless talk
    const char *says;               // part of the one error line
};

// One error line, exit status 2, and not a frame fed nor a file written.
void ExpectRefusedBeforePlaying(const std::vector<std::string> &args, const std::string &says) {
    // The helper is called from loops, so the trace puts the arguments of the failing case into
    // the message.
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto run = RunRyplay(args);
    EXPECT_EQ(run.status, 2) << run.err;
    const auto lines = Lines(run.err);
    // A fatal assertion returns from this helper only: it guards lines[0] below, while the
    // caller's loop goes on with its next case.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(says), std::string::npos) << lines[0];
    // The display library writes trace lines to standard output once it is opened, so an empty
    // output shows that the refusal came earlier.
    EXPECT_EQ(run.out, "") << "the library was opened";
}

TEST(RyplayCommandLine, OptionsTheRunWouldIgnoreAreUsageErrors) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    const std::string out = (Media().path() / "never.mkv").string();
    // FILE is appended to each entry, so the last one, which already holds a file, ends up with
    // two. The order of options matters: the way of running named first stands and the later
    // option is blamed, as the two entries pairing --file with --record-only show. A bad value is
    // told before a missing companion: --talk-coder 9 gets the range message, --talk-coder 3 the
    // one about --talk.
    const UsageCase cases[] = {
        {{"--file", "--record", out}, "--record does not go with --file"},
        {{"--file", "--record-only", out}, "--record-only does not go with --file"},
        {{"--record-only", out, "--file"}, "--file does not go with --record-only"},
        {{"--file", "--as-stored"}, "--as-stored does not go with --file"},
        {{"--file", "--mode", "2"}, "--mode does not go with --file"},
        {{"--file", "--stretch"}, "--stretch does not go with --file"},
        {{"--file", "--fisheye", "quad"}, "--fisheye does not go with --file"},
        {{"--probe", "--snapshot", (Media().path() / "p.png").string()},
         "--snapshot does not go with --probe"},
        {{"--snapshot-from-file", (Media().path() / "s.png").string(), "--speed", "2/1"},
         "--speed does not go with --snapshot-from-file"},
        {{"--offset", "100"}, "--offset goes only with --snapshot-from-file"},
        {{"--talk-coder", "3"}, "--talk-coder goes only with --talk"},
        {{"--pause-ms", "100"}, "--pause-ms needs --pause-at"},
        {{"--talk-coder", "9"}, "--talk-coder: not a number from 1 to 5: '9'"},
        {{"--loop"}, "--loop goes only with --wall"},
        {{"--wall", "--fast"}, "--fast does not go with --wall"},
        {{"--wall", "--window"}, "--window does not go with --wall"},
        {{"--wall", "--wall-size", "10x10"}, "--wall-size: unknown value '10x10'"},
        {{"--wall", "--seconds", "0"}, "--seconds: not a number of at least 1: '0'"},
        {{file.string()}, "only one FILE, got '"},
    };
    for (const UsageCase &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(file.string());
        ExpectRefusedBeforePlaying(args, c.says);
    }
    // These runs stay out of the table because an appended FILE would change their meaning: it
    // would be taken as OUT.wav after "--talk 1", and as the missing INPUT after --wall.
    const std::string wav = (Media().path() / "never.wav").string();
    ExpectRefusedBeforePlaying({"--talk", "1"}, "--talk needs SECONDS OUT.wav: OUT.wav is missing");
    ExpectRefusedBeforePlaying({"--talk", "1", wav, "--window"},
                               "--window does not go with --talk");
    ExpectRefusedBeforePlaying({"--wall", "--loop"}, "--wall needs at least one INPUT");
    // The record cases above share this path, so one check at the end covers them together.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RyplayCommandLine, OutputPathsThatCannotBeWrittenFailBeforePlaying) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    // The folder's name ends in a valid record extension, so the refusal can only be about its
    // being a folder and not about the name.
    const auto folder = Media().path() / "folder.ts";
    std::filesystem::create_directories(folder);
    const std::string missing = "/nonexistent-folder";
    struct PathCase {
        const char *option;
        std::string path;
        const char *reason;
    };
    const PathCase cases[] = {
        {"--record", missing + "/copy.ts", "no folder /nonexistent-folder"},
        {"--record", folder.string(), "it is a folder"},
        {"--record-only", missing + "/copy.mkv", "no folder /nonexistent-folder"},
        {"--snapshot-from-file", missing + "/shot.png", "no folder /nonexistent-folder"},
        {"--snapshot-from-file", (Media().path() / "shot.gif").string(),
         "the name must end in .png, .jpg, .jpeg or .bmp"},
        {"--talk", (Media().path() / "talk.mp3").string(), "the name must end in .wav"},
        {"--talk", missing + "/talk.wav", "no folder /nonexistent-folder"},
    };
    for (const PathCase &c : cases) {
        std::vector<std::string> args = {c.option};
        // --talk takes the seconds before its path and no FILE; the other options take the path
        // and then FILE.
        if (std::string(c.option) == "--talk")
            args.push_back("1");
        args.push_back(c.path);
        if (std::string(c.option) != "--talk")
            args.push_back(file.string());
        // The whole line is pinned, for example "--record /nonexistent-folder/copy.ts: no folder
        // /nonexistent-folder".
        ExpectRefusedBeforePlaying(args, std::string(c.option) + " " + c.path + ": " + c.reason);
    }
}

// The extension of a record is that of its container, in any case, as the
// engine takes it.
TEST(RyplayCommandLine, RecordExtensionInAnyCase) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    const auto out = Media().path() / "upper.MKV";
    // A file already at the path would make the recording fail, so a leftover is removed; removing
    // a missing file is no error.
    std::filesystem::remove(out);
    const auto run = RunRyplay({"--fast", "--record", out.string(), file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// A failure line names the status with its meaning, never a bare number.
TEST(RyplayCommandLine, FailureLinesNameTheStatus) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    const auto taken = Media().path() / "taken.ts";
    std::filesystem::remove(taken);
    // The first run must succeed, since the file it leaves is what the second run is refused for.
    ASSERT_EQ(RunRyplay({"--fast", "--record", taken.string(), file.string()}).status, 0);
    const auto again = RunRyplay({"--fast", "--record", taken.string(), file.string()});
    EXPECT_EQ(again.status, 3);
    // The searched text stops after the number and colon, so the wording of the meaning may change
    // without breaking the test.
    EXPECT_NE(again.err.find("RyStartRecord into " + taken.string() +
                             " failed: RY_E_RECORD_EXISTS (-21): "),
              std::string::npos)
        << again.err;
    // The offset lies far past the end of the short stream. This failure exits with 1, whereas the
    // refused recording above exits with 3.
    const auto late = RunRyplay({"--snapshot-from-file", (Media().path() / "late.png").string(),
                                 "--offset", "60000", file.string()});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("failed: RY_E_FILE_OFFSET (-34): "), std::string::npos) << late.err;
}

}  // namespace
