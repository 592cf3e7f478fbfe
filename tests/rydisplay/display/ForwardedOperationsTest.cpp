// The forwarded display operations: per operation the handle test and the
// result, then what each hands to the player.
#include <functional>

#include "display/DisplayFixture.h"

namespace {

using displaytest::addressOf;
using displaytest::DisplayTest;
using Names = std::vector<std::string>;

// What the export answers once the operation has run: the player's own result, 0 whatever the
// player said, or -1 for an operation that has no player call.
enum class Answer { Player, Zero, MinusOne };

// One row of the table that runTable checks. With handleTest set, the operation answers -1 on port
// 0 and leaves the player alone; without it, the player is called with handle 0.
struct Operation {
    const char *name;
    std::function<int32_t(CodecContext *)> call;
    const char *function;  // the player call, or null
    bool handleTest;
    Answer answer;
};

// The records live at namespace scope so that the lambdas can pass their addresses without
// capturing anything. They are not null because some operations refuse null, which has its own
// tests below.
const RecordParams kParams{};
const LookAtParams kLookAt{{1.f, 2.f, 3.f, 4.f, 5.f}};
const DisplayRect kRect{1, 2, 3, 4};
int32_t sizeFirst, sizeSecond;

// Each row that names a player function names a different one, so a result scripted for a row is
// used up by that row's call. A new forwarded operation needs a row here to be covered on both
// display kinds, with and without a handle.
std::vector<Operation> operations() {
    return {
        {"GetVideoSize", [](CodecContext *c) { return RyGetVideoSize(c, &sizeFirst, &sizeSecond); },
         "RY_GetPictureSize", false, Answer::Player},
        {"ShowRect", [](CodecContext *c) { return RyShowRect(c, &kRect); }, "RY_ShowRect", false,
         Answer::Zero},
        {"OpenSound", [](CodecContext *c) { return RyOpenSound(c); }, "RY_OpenSound", false,
         Answer::Player},
        {"CloseSound", [](CodecContext *c) { return RyCloseSound(c); }, "RY_CloseSound", false,
         Answer::Player},
        {"StartRecord", [](CodecContext *c) { return RyStartRecord(c, &kParams); },
         "RY_StartRecord", false, Answer::Player},
        {"StopRecord", [](CodecContext *c) { return RyStopRecord(c); }, "RY_StopRecord", false,
         Answer::Zero},
        {"Snapshot", [](CodecContext *c) { return RySnapshot(c, 1, 2); }, "RY_Snapshot", true,
         Answer::Player},
        {"RefreshWindow", [](CodecContext *c) { return RyRefreshWindow(c); }, "RY_Refresh", true,
         Answer::Player},
        {"SetDisplayMode", [](CodecContext *c) { return RySetDisplayMode(c, 1); }, nullptr, false,
         Answer::Zero},
        {"AddFisheyeWindow", [](CodecContext *c) { return RyAddFisheyeWindow(c, 1); }, nullptr,
         false, Answer::MinusOne},
        {"RemoveFisheyeWindow", [](CodecContext *c) { return RyRemoveFisheyeWindow(c, 1); },
         nullptr, false, Answer::MinusOne},
        {"SetFishEyeMode", [](CodecContext *c) { return RySetFishEyeMode(c, 1, 2); },
         "RY_SetWindowMode", false, Answer::Zero},
        {"SetViewport", [](CodecContext *c) { return RySetViewport(c, 1, 2); }, nullptr, false,
         Answer::MinusOne},
        {"SetFisheyeLookAt", [](CodecContext *c) { return RySetFisheyeLookAt(c, 1, &kLookAt); },
         "RY_SetLookAtParam", false, Answer::Zero},
        {"PaintShape", [](CodecContext *c) { return RyPaintShape(c, 1, 2); }, "RY_PaintShape",
         false, Answer::Zero},
        {"PaintClean", [](CodecContext *c) { return RyPaintClean(c); }, "RY_PaintClean", false,
         Answer::Zero},
    };
}

class ForwardedOperationsTest : public DisplayTest {
protected:
    // Runs every operation on the open display, with or without a handle.
    void runTable(bool withHandle) {
        ry::RYDisplay *display = display_;
        const uint32_t port = withHandle ? display->port() : 0;
        if (!withHandle) {
            // Closes the display itself and not the context: the port drops to 0 while the object
            // stays reachable through the exports. TearDown releases the object later.
            display->Close();
        }
        for (const Operation &op : operations()) {
            // Without a handle, Snapshot has the handle test and is not called, while ShowRect is
            // called with 0. SetDisplayMode has no player function, so it is not called in either
            // case.
            const bool called = op.function != nullptr && (withHandle || !op.handleTest);
            if (called) {
                // -37 differs from 0 and -1, so a result passed through cannot be mistaken for one
                // the display made up. It is scripted only when a call is expected, so that no
                // unused script is left behind.
                playerdouble::scriptResult(op.function, -37);
            }
            const size_t from = mark();
            ::testing::internal::CaptureStdout();
            const int32_t result = op.call(&context);
            ::testing::internal::GetCapturedStdout();
            const auto calls = callsSince(from);
            if (!called) {
                EXPECT_TRUE(calls.empty()) << op.name;
                // With no player call, only an operation that answers zero and has no handle test
                // gives 0, as SetDisplayMode does. Snapshot without a handle and AddFisheyeWindow
                // in both runs give -1.
                EXPECT_EQ(result, op.answer == Answer::Zero && !op.handleTest ? 0 : -1) << op.name;
                continue;
            }
            // This has to be an ASSERT because the next lines read calls[0]. The exact count also
            // catches an operation that calls the player twice.
            ASSERT_EQ(calls.size(), 1u) << op.name;
            EXPECT_EQ(calls[0].function, op.function) << op.name;
            EXPECT_EQ(calls[0].args.at(0), static_cast<intptr_t>(port)) << op.name;
            // For the operations that answer zero, such as PaintShape, the player's -37 is dropped
            // and the host sees 0.
            EXPECT_EQ(result, op.answer == Answer::Player ? -37 : 0) << op.name;
        }
    }
    ry::RYDisplay *display_ = nullptr;
};

TEST_F(ForwardedOperationsTest, LiveDisplayWithAHandle) {
    display_ = openLive();
    runTable(true);
}

TEST_F(ForwardedOperationsTest, LiveDisplayWithoutAHandle) {
    display_ = openLive();
    runTable(false);
}

// Both display kinds are held to the same table, so a change in one kind's forwarding shows up
// here as a difference.
TEST_F(ForwardedOperationsTest, RecordFileDisplayWithAHandle) {
    display_ = openFile();
    runTable(true);
}

TEST_F(ForwardedOperationsTest, RecordFileDisplayWithoutAHandle) {
    display_ = openFile();
    runTable(false);
}

TEST_F(ForwardedOperationsTest, ShowRectHandsTheDisplaysOwnCopy) {
    ry::RYDisplay *display = openLive();
    DisplayRect rect{-5, 10, 700, 400};
    EXPECT_EQ(RyShowRect(&context, &rect), 0);
    const auto first = playerdouble::calls("RY_ShowRect").back();
    // The player is given a pointer, so it must point at the display's own copy: the host's
    // rectangle may be gone or changed by the time the player reads it again.
    EXPECT_EQ(first.args.at(1), addressOf(&display->showRect()));
    EXPECT_EQ(std::memcmp(first.records.at(0).data(), &rect, sizeof rect), 0);
    rect.left = 99;  // the host's record may change; the copy stays
    EXPECT_EQ(display->showRect().left, -5);
    EXPECT_EQ(RyShowRect(&context, nullptr), 0);
    // A null rectangle is accepted: the player gets null and the stored copy goes back to zero, so
    // showRect() does not keep the earlier values.
    EXPECT_EQ(playerdouble::calls("RY_ShowRect").back().args.at(1), 0);
    const DisplayRect zero{};
    EXPECT_EQ(std::memcmp(&display->showRect(), &zero, sizeof zero), 0);
}

TEST_F(ForwardedOperationsTest, StartRecordHandsTheHostsBlockAndWord257) {
    openLive();
    RecordParams params{};
    // The top bit is set on purpose. Sign extension would turn the word into 0xffffffffcafef00d on
    // 64 bits, while the expected value is 0xcafef00d.
    params.words[257] = 0xcafef00d;
    // The neighbouring words get other values, so an index that is off by one in either direction
    // fails the comparison.
    params.words[256] = 1;
    params.words[258] = 2;
    EXPECT_EQ(RyStartRecord(&context, &params), 0);
    const auto call = playerdouble::calls("RY_StartRecord").back();
    // The word as a pointer-wide value: zero-extended on 64 bits, the same bits on 32.
    const auto word257 = static_cast<intptr_t>(params.words[257]);
    // Unlike ShowRect, the block is handed over by the host's own address and not copied.
    EXPECT_EQ(call.args, (std::vector<intptr_t>{0x100, addressOf(&params), word257}));
    const size_t from = mark();
    // The call needs a word from inside the block, so null is refused with -1 before the player is
    // reached.
    EXPECT_EQ(RyStartRecord(&context, nullptr), -1);
    EXPECT_TRUE(namesSince(from).empty());
}

TEST_F(ForwardedOperationsTest, LookAtHandsACopyOfTheFiveFloats) {
    openLive();
    // Includes a negative zero, which compares equal to 0 as a float but differs in its bytes, so
    // the memcmp below checks that the floats arrive bit for bit.
    const LookAtParams params{{0.5f, -1.25f, 3e10f, -0.f, 7.f}};
    playerdouble::scriptResult("RY_SetLookAtParam", -2);
    EXPECT_EQ(RySetFisheyeLookAt(&context, 33, &params), 0);
    const auto call = playerdouble::calls("RY_SetLookAtParam").back();
    EXPECT_EQ(call.args.at(1), 33);
    // The player must see the address of a copy and not the host's record; the bytes are compared
    // separately.
    EXPECT_NE(call.args.at(2), addressOf(&params));
    ASSERT_EQ(call.records.at(0).size(), sizeof params);
    EXPECT_EQ(std::memcmp(call.records.at(0).data(), &params, sizeof params), 0);
    const size_t from = mark();
    // There are no floats to copy from null, so it is refused and the player is not called.
    EXPECT_EQ(RySetFisheyeLookAt(&context, 33, nullptr), -1);
    EXPECT_TRUE(namesSince(from).empty());
}

// Word arguments reach the player whole, also pointer-wide values.
TEST_F(ForwardedOperationsTest, WordArgumentsArePassedWhole) {
    openLive();
    // On 64 bits the upper half is in use, so a value cut to 32 bits on the way would arrive as
    // 0x9abcdef0 or its sign extension and fail the comparison.
    const intptr_t wide =
        static_cast<intptr_t>(sizeof(intptr_t) == 8 ? INT64_C(0x123456789abcdef0) : 0x9abcdef0);
    const intptr_t other = addressOf(&wide);
    RySnapshot(&context, wide, other);
    RyPaintShape(&context, wide, other);
    RySetFishEyeMode(&context, other, wide);
    RySetFisheyeLookAt(&context, wide, &kLookAt);
    // Only the first word of a snapshot is forwarded. The player's third argument is 0 whatever
    // the host gave as the second.
    EXPECT_EQ(playerdouble::calls("RY_Snapshot").back().args,
              (std::vector<intptr_t>{0x100, wide, 0}));
    EXPECT_EQ(playerdouble::calls("RY_PaintShape").back().args,
              (std::vector<intptr_t>{0x100, wide, other}));
    // The host's first value is dropped here and only the second, wide, reaches the player. The
    // two are passed in swapped order above to make this visible.
    EXPECT_EQ(playerdouble::calls("RY_SetWindowMode").back().args,
              (std::vector<intptr_t>{0x100, wide}));
    EXPECT_EQ(playerdouble::calls("RY_SetLookAtParam").back().args.at(1), wide);
}

TEST_F(ForwardedOperationsTest, GetVideoSizeHandsBothPointers) {
    openFile();
    // The double writes these sizes through the pointers it is given, so finding them in the
    // host's variables shows that both pointers were handed on, and in the right order.
    playerdouble::setPictureSize(1920, 1080);
    int32_t first = 0;
    int32_t second = 0;
    EXPECT_EQ(RyGetVideoSize(&context, &first, &second), 0);
    EXPECT_EQ(first, 1920);
    EXPECT_EQ(second, 1080);
}

}  // namespace
