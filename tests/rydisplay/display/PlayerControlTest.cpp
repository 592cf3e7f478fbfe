// PlayerCtrl: the command table and the speed texts.
#include "display/DisplayFixture.h"

namespace {

using displaytest::DisplayTest;
using Names = std::vector<std::string>;

// Fills the whole record with noise, then sets just the command and the speed text, so a field the
// display reads by mistake shows up as 0x5a bytes. The text field is cleared first and at most its
// size minus one bytes are copied, so it ends in a zero; a longer text would be cut without
// notice.
PlayerCtrlCommand commandRecord(int32_t command, const char *speed = "") {
    PlayerCtrlCommand record;
    // Bytes the display must not look at carry noise.
    std::memset(&record, 0x5a, sizeof record);
    record.command = command;
    std::memset(record.speed, 0, sizeof record.speed);
    std::strncpy(record.speed, speed, sizeof record.speed - 1);
    return record;
}

class PlayerControlTest : public DisplayTest {};

// The table pairs each command with the one player function it may reach. The speed command is not
// in it, since its argument depends on the text and is tested separately below.
TEST_F(PlayerControlTest, EachCommandMakesItsOneCallOrNone) {
    const struct {
        int32_t command;
        const char *function;  // null: no player call, -1
        intptr_t argument;     // the second argument, where there is one
    } cases[] = {
        {1, "RY_Pause", 1},     {2, "RY_Pause", 0}, {5, "RY_ResetVideoBuffer", -1},
        {9, "RY_OneByOne", -1}, {0, nullptr, 0},    {4, nullptr, 0},
        {6, nullptr, 0},        {7, nullptr, 0},    {8, nullptr, 0},
        {10, nullptr, 0},       {-1, nullptr, 0},   {INT32_MIN, nullptr, 0},
    };
    openLive();
    for (const auto &c : cases) {
        // The scripted result differs per command, -21 for 1 and -29 for 9, and is never the -1 of
        // a refused command. A match therefore shows that the player's own result came back.
        if (c.function != nullptr) {
            playerdouble::scriptResult(c.function, -20 - c.command);
        }
        // Every command gets a valid speed text, so a command that took notice of the text without
        // being the speed command would show as an extra or different call.
        const PlayerCtrlCommand record = commandRecord(c.command, "2/1");
        const size_t from = mark();
        const int32_t result = RyPlayerCtrl(&context, &record);
        const auto calls = callsSince(from);
        if (c.function == nullptr) {
            EXPECT_EQ(result, -1) << c.command;
            EXPECT_TRUE(calls.empty()) << c.command;
            continue;
        }
        EXPECT_EQ(result, -20 - c.command) << c.command;
        ASSERT_EQ(calls.size(), 1u) << c.command;
        EXPECT_EQ(calls[0].function, c.function);
        EXPECT_EQ(calls[0].args.at(0), 0x100);
        // An argument of -1 marks functions called with the handle alone. For the pause pair the
        // value matters: command 1 passes 1 and command 2 passes 0.
        if (c.argument >= 0) {
            EXPECT_EQ(calls[0].args.at(1), c.argument) << c.command;
        }
    }
}

// The step is the power of two of the speed: "1/16" is 2 to the -4 and gives -4, "8/1" gives 3. A
// text outside the nine known ones still reaches the player, with step 0 as for "1/1". The near
// misses, such as "2/10" and "2/1 ", rule out a prefix match or trimming.
TEST_F(PlayerControlTest, SpeedTextsAreComparedExactly) {
    const struct {
        const char *text;
        int32_t step;
    } cases[] = {
        {"1/16", -4}, {"1/8", -3}, {"1/4", -2}, {"1/2", -1},  {"1/1", 0},   {"2/1", 1},
        {"4/1", 2},   {"8/1", 3},  {"16/1", 4}, {"3/1", 0},   {"1/32", 0},  {"16/10", 0},
        {"2/1 ", 0},  {"", 0},     {" 2/1", 0}, {"16/1x", 0}, {"4/1\t", 0}, {"2/10", 0},
    };
    openLive();
    playerdouble::setDefaultResult("RY_SetSpeed", 11);
    for (const auto &c : cases) {
        const PlayerCtrlCommand record = commandRecord(RY_CTRL_SET_SPEED, c.text);
        EXPECT_EQ(RyPlayerCtrl(&context, &record), 11) << '"' << c.text << '"';
        // Calls pile up over the loop, so the last one is the call of this case.
        EXPECT_EQ(playerdouble::calls("RY_SetSpeed").back().args,
                  (std::vector<intptr_t>{0x100, c.step}))
            << '"' << c.text << '"';
    }
}

// After Close the display object still exists in the context but holds no handle. Command 5 would
// normally start the key-frame wait, so the last check shows that the handle is tested before any
// state changes.
TEST_F(PlayerControlTest, WithoutAHandleEveryCommandFailsUnread) {
    ry::RYDisplay *display = openLive();
    display->Close();
    const size_t from = mark();
    for (int32_t command : {1, 2, 3, 5, 9, 4}) {
        const PlayerCtrlCommand record = commandRecord(command, "2/1");
        EXPECT_EQ(RyPlayerCtrl(&context, &record), -1) << command;
    }
    EXPECT_EQ(RyPlayerCtrl(&context, nullptr), -1);
    EXPECT_TRUE(namesSince(from).empty());
    EXPECT_FALSE(display->waitKeyFrame());
}

TEST_F(PlayerControlTest, NullRecordFailsWithAHandle) {
    openLive();
    const size_t from = mark();
    // The null test has to hold by itself here, because with an open handle the missing-handle
    // test no longer stops the call.
    EXPECT_EQ(RyPlayerCtrl(&context, nullptr), -1);
    EXPECT_TRUE(namesSince(from).empty());
}

// The wait starts whatever the player answers: the caller gets -7 and the display still holds
// frames back until a key frame.
TEST_F(PlayerControlTest, BufferResetWaitsForAKeyFrameEvenWhenThePlayerFails) {
    ry::RYDisplay *display = openLive();
    playerdouble::scriptResult("RY_ResetVideoBuffer", -7);
    const PlayerCtrlCommand record = commandRecord(RY_CTRL_RESET_BUFFER);
    EXPECT_EQ(RyPlayerCtrl(&context, &record), -7);
    EXPECT_TRUE(display->waitKeyFrame());
}

TEST_F(PlayerControlTest, RecordFileDisplayTakesTheSameCommands) {
    openFile();
    const PlayerCtrlCommand pause = commandRecord(RY_CTRL_PAUSE);
    const PlayerCtrlCommand speed = commandRecord(RY_CTRL_SET_SPEED, "1/16");
    RyPlayerCtrl(&context, &pause);
    RyPlayerCtrl(&context, &speed);
    // The list covers everything since the fixture began, so it also shows that opening a record
    // file makes one player call and registers no message callback.
    EXPECT_EQ(playerdouble::callNames(), (Names{"RY_OpenRecFile", "RY_Pause", "RY_SetSpeed"}));
    EXPECT_EQ(playerdouble::calls("RY_SetSpeed").at(0).args.at(1), -4);
}

}  // namespace
