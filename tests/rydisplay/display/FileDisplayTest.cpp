// The record-file display on the player double, and the play mode rule that
// both display kinds share.
#include <atomic>
#include <thread>

#include "display/DisplayFixture.h"

namespace {

using displaytest::DisplayTest;
using Names = std::vector<std::string>;

class FileDisplayTest : public DisplayTest {};

TEST_F(FileDisplayTest, OpenHandsThePathInTheContextToThePlayer) {
    // Sets the handle the player hands out, so the port check below cannot pass on the double's
    // usual 0x100.
    playerdouble::scriptHandle("RY_OpenRecFile", 0x321);
    ry::RYDisplay *display = openFile("/records/cam1.ryf");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(playerdouble::callNames(), Names{"RY_OpenRecFile"});
    const auto open = playerdouble::calls("RY_OpenRecFile").at(0);
    // The player gets the address of the path inside the context itself, not of a copy.
    EXPECT_EQ(open.args.at(0), displaytest::addressOf(context.u.path));
    EXPECT_EQ(std::string(open.records.at(0).begin(), open.records.at(0).end()),
              "/records/cam1.ryf");
    EXPECT_EQ(display->port(), 0x321u);
    // A second Open on an open display answers -1 before it reaches the player. Otherwise the new
    // handle would replace 0x321 and the first file could no longer be closed.
    EXPECT_EQ(display->Open(&context), -1);
    EXPECT_EQ(playerdouble::callCount("RY_OpenRecFile"), 1u);
}

TEST_F(FileDisplayTest, PathFillingTheContextIsRefused) {
    context.objectType = RY_OBJECT_RECORD_FILE;
    // Every byte is filled, so the array holds no terminator and reading it as a C string would
    // run past its end. The open must be refused before the player sees the path.
    std::memset(context.u.path, 'a', sizeof context.u.path);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyOpenCodecObject(&context), -1);
    ::testing::internal::GetCapturedStdout();
    // The object stays null, so TearDown has nothing to close.
    EXPECT_EQ(context.object, nullptr);
    EXPECT_TRUE(playerdouble::callNames().empty());
}

TEST_F(FileDisplayTest, FailedOpenLeavesNothingAndClosesNothing) {
    context.objectType = RY_OBJECT_RECORD_FILE;
    std::strcpy(context.u.path, "/missing");
    playerdouble::scriptResult("RY_OpenRecFile", -10);
    ::testing::internal::CaptureStdout();
    // The player's -10 does not reach the host, which gets -1 for the failed open.
    EXPECT_EQ(RyOpenCodecObject(&context), -1);
    // The destructor's line shows that a display was built and then destroyed again inside the
    // failed open.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Implement Fun RyOpenCodecObject\nRYDisplay::~RYDisplay()\n");
    EXPECT_EQ(context.object, nullptr);
    // No RY_CloseRecFile follows, since the player gave no handle to close.
    EXPECT_EQ(playerdouble::callNames(), Names{"RY_OpenRecFile"});
}

TEST_F(FileDisplayTest, PathWithoutItsEndOpensNothing) {
    context.objectType = RY_OBJECT_RECORD_FILE;
    std::memset(context.u.path, 'a', sizeof context.u.path);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyOpenCodecObject(&context), -1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(context.object, nullptr);
    EXPECT_TRUE(playerdouble::callNames().empty());
    // One terminator in the last byte makes the same context acceptable: sizeof path - 1
    // characters are allowed, one more is not. It also shows that a refused open leaves the
    // context fit for another try.
    context.u.path[sizeof context.u.path - 1] = '\0';  // the longest path that fits
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyOpenCodecObject(&context), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(playerdouble::callNames(), Names{"RY_OpenRecFile"});
    ::testing::internal::CaptureStdout();
    RyCloseCodecObject(&context);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(FileDisplayTest, InputDataTakesNoFrames) {
    openFile();
    displaytest::Frame frame(RY_CODER_H264, displaytest::h264Sps());
    const size_t from = mark();
    // A well-formed frame and a null one get the same -1, and neither reaches the player: a file
    // display takes its data from the path alone.
    EXPECT_EQ(RyInputData(&context, frame.get()), -1);
    EXPECT_EQ(RyInputData(&context, nullptr), -1);
    EXPECT_TRUE(namesSince(from).empty());
}

TEST_F(FileDisplayTest, PlayStopSizeAndCloseReachThePlayer) {
    ry::RYDisplay *display = openFile();
    PlayRecord record{};
    record.window = 7;
    RySetDisplayMode(&context, 1);
    // A scripted result serves one call. The first play below answers 5 and the second falls back
    // to 0.
    playerdouble::scriptResult("RY_Play2", 5);
    playerdouble::scriptResult("RY_Stop", -2);
    playerdouble::scriptResult("RY_GetPictureSize", -3);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyStartPlay(&context, &record), 5);
    // Without a record the play still goes ahead, with window 0 in place of the record's 7.
    EXPECT_EQ(RyStartPlay(&context, nullptr), 0);
    EXPECT_EQ(RyStopPlay(&context, 99), -2);
    ::testing::internal::GetCapturedStdout();
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(RyGetVideoSize(&context, &w, &h), -3);
    const auto plays = playerdouble::calls("RY_Play2");
    // The arguments are the handle, the window and the play mode: 0x100 is the handle the double
    // gives when none is scripted, and 1 is the mode stored above.
    EXPECT_EQ(plays.at(0).args, (std::vector<intptr_t>{0x100, 7, 1}));
    EXPECT_EQ(plays.at(1).args, (std::vector<intptr_t>{0x100, 0, 1}));
    // Only the window is read; nothing of the record is kept.
    EXPECT_EQ(display->playRecord().window, 0u);

    playerdouble::scriptResult("RY_CloseRecFile", -1);
    // The player's -1 is passed on, yet the port is cleared all the same, so a failed close does
    // not leave an old handle behind for later calls.
    EXPECT_EQ(display->Close(), -1);
    EXPECT_EQ(display->port(), 0u);
    EXPECT_EQ(playerdouble::calls("RY_CloseRecFile").at(0).args.at(0), 0x100);
    // Without a handle the file display still calls the player, with 0.
    const size_t from = mark();
    ::testing::internal::CaptureStdout();
    RyStartPlay(&context, &record);
    RyStopPlay(&context, 0);
    ::testing::internal::GetCapturedStdout();
    RyGetVideoSize(&context, &w, &h);
    // The object outlives Close, so the exports still find the display; only its handle is gone.
    for (const auto &call : callsSince(from)) {
        EXPECT_EQ(call.args.at(0), 0) << call.function;
    }
    EXPECT_EQ(namesSince(from), (Names{"RY_Play2", "RY_Stop", "RY_GetPictureSize"}));
}

// The play mode handed to RY_Play2 for a stored display mode, on both kinds.
class PlayModeTest : public DisplayTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PlayModeTest, StoredModeBecomesThePlayMode) {
    const int32_t stored = GetParam();
    // 0 to 2 pass, with or without the stretch flag; anything else plays as 0.
    const int32_t base = stored & ~RY_DISPLAY_STRETCH;
    const int32_t expected = base >= 0 && base <= 2 ? stored : 0;
    for (bool live : {true, false}) {
        ry::RYDisplay *display = live ? openLive() : openFile();
        EXPECT_EQ(RySetDisplayMode(&context, stored), 0);
        // The mode is stored as given, even when out of range. Folding to 0 happens only on the
        // way to the player, so displayMode() may differ from what is played.
        EXPECT_EQ(display->displayMode(), stored);
        PlayRecord record{};
        ::testing::internal::CaptureStdout();
        RyStartPlay(&context, &record);
        // The second pass overwrites the whole context, so the first display must be closed here
        // or its object would be lost.
        RyCloseCodecObject(&context);
        ::testing::internal::GetCapturedStdout();
        // The double keeps the plays of both passes, so the last one is the one just made.
        EXPECT_EQ(playerdouble::calls("RY_Play2").back().args.at(2), expected)
            << (live ? "live" : "file") << " mode " << stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayModeTest,
                         ::testing::Values(0, 1, 2, 3, 5, 7, -1, INT32_MIN, INT32_MAX,
                                           RY_DISPLAY_STRETCH, RY_DISPLAY_STRETCH | 2,
                                           RY_DISPLAY_STRETCH | 3, 0x200 | 1));

// A fixture without a parameter, for the cases that choose their own modes.
class PlayModeRule : public DisplayTest {};

// RyStartPlay is not called here. The stream opens as H.264, so the H.265 frame makes RyInputData
// reopen the player and play again by itself. That path must fold the mode as well: 7 is played as
// 0, and after the return to H.264 mode 1 is played as 1.
TEST_F(PlayModeRule, LiveReopenUsesTheStoredModeToo) {
    openLive();
    RySetDisplayMode(&context, 7);
    displaytest::Frame frame(RY_CODER_H265, displaytest::h265Slice());
    RyInputData(&context, frame.get());
    EXPECT_EQ(playerdouble::calls("RY_Play2").back().args.at(2), 0);
    RySetDisplayMode(&context, 1);
    displaytest::Frame back(RY_CODER_H264, displaytest::h264Slice());
    RyInputData(&context, back.get());
    EXPECT_EQ(playerdouble::calls("RY_Play2").back().args.at(2), 1);
}

}  // namespace

namespace {

// A mode stored while RyStartPlay runs: the player gets the old mode or the
// new one, folded as usual, never an unchecked value.
TEST_F(PlayModeRule, ModeStoredDuringStartPlayIsReadOnce) {
    openLive();
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 0; !stop; ++i) {
            // One value is valid and the other folds to 0. If the play read the mode once for the
            // range test and again for the call, it could test 1 and then hand over 3.
            RySetDisplayMode(&context, i % 2 == 0 ? 1 : 3);
        }
    });
    PlayRecord record{};
    for (int i = 0; i < 20000; ++i) {
        RyStartPlay(&context, &record);
    }
    // The setter loops until it sees this flag, so it must be set before the join.
    stop = true;
    setter.join();
    // The modes are checked after the join, from the recorded calls. 0 stands for the initial mode
    // or a folded 3, and 1 for the valid one; a 3 here would be an unchecked value.
    for (const auto &call : playerdouble::calls("RY_Play2")) {
        const intptr_t mode = call.args.at(2);
        ASSERT_TRUE(mode == 0 || mode == 1) << mode;
    }
}

}  // namespace
