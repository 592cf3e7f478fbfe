// RYDisplay itself, built into this test: the defaults, construction,
// destruction and the handle-tested GetVideoSize that both display kinds
// replace.
#include <gtest/gtest.h>

#include <cstring>

#include "display/DisplayInterface.h"
#include "double/PlayerDouble.h"

namespace {

// Overrides nothing, so the tests reach the base class's own answers. The port has to be written
// directly, because the base Open answers -1 and leaves it as it was.
class BareDisplay final : public ry::RYDisplay {
public:
    void setPort(uint32_t port) { port_ = port; }
};

// Works without the exports or an open context. The reset before each test means the checks for an
// empty call list see only that test's own calls.
class DisplayInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { playerdouble::reset(); }
};

TEST_F(DisplayInterfaceTest, NewDisplayStartsEmpty) {
    BareDisplay display;
    EXPECT_EQ(display.kind(), ry::ObjectKind::Display);
    EXPECT_EQ(display.port(), 0u);
    EXPECT_EQ(display.messageCallback().callback, nullptr);
    EXPECT_EQ(display.codecCallback().callback, nullptr);
    EXPECT_EQ(display.drawCallback().callback, nullptr);
    EXPECT_EQ(display.positionCallback().callback, nullptr);
    EXPECT_FALSE(display.waitKeyFrame());
    EXPECT_EQ(display.displayMode(), 0);
    const MediaInfo zeroInfo{};
    const PlayRecord zeroRecord{};
    const DisplayRect zeroRect{};
    // Comparing the raw bytes with a value-initialised record covers the fields without naming
    // them.
    EXPECT_EQ(std::memcmp(&display.mediaInfo(), &zeroInfo, sizeof zeroInfo), 0);
    EXPECT_EQ(std::memcmp(&display.playRecord(), &zeroRecord, sizeof zeroRecord), 0);
    EXPECT_EQ(std::memcmp(&display.showRect(), &zeroRect, sizeof zeroRect), 0);
}

TEST_F(DisplayInterfaceTest, DefaultsAnswerMinusOneAndTouchNothing) {
    BareDisplay display;
    // A port other than 0 shows that the -1 answers below belong to the defaults and do not come
    // from a missing handle.
    display.setPort(5);
    CodecContext context{};
    FrameHeader frame{};
    PlayRecord record{};
    EXPECT_EQ(display.Open(&context), -1);
    EXPECT_EQ(display.StartPlay(&context, &record), -1);
    EXPECT_EQ(display.InputData(&frame), -1);
    EXPECT_EQ(display.StopPlay(&context, 1), -1);
    EXPECT_EQ(display.Close(), -1);
    EXPECT_EQ(display.AddFisheyeWindow(1), -1);
    EXPECT_EQ(display.RemoveFisheyeWindow(-1), -1);
    EXPECT_EQ(display.SetViewport(1, 2), -1);
    EXPECT_EQ(display.port(), 5u);
    EXPECT_TRUE(playerdouble::calls().empty());
}

// With port 0 the answer is -1 and the player is not called. With port 9 the handle goes out as
// the first argument, and the player's result comes back unchanged. The scripted 2 can be confused
// with neither 0 nor -1.
TEST_F(DisplayInterfaceTest, GetVideoSizeTestsTheHandle) {
    BareDisplay display;
    int32_t first = 0;
    int32_t second = 0;
    EXPECT_EQ(display.GetVideoSize(&first, &second), -1);
    EXPECT_TRUE(playerdouble::calls().empty());
    display.setPort(9);
    playerdouble::setPictureSize(4, 3);
    playerdouble::scriptResult("RY_GetPictureSize", 2);
    EXPECT_EQ(display.GetVideoSize(&first, &second), 2);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(playerdouble::calls("RY_GetPictureSize").at(0).args.at(0), 9);
}

TEST_F(DisplayInterfaceTest, DestructionWritesItsLineOnceAndCallsNothing) {
    auto *display = new BareDisplay;
    // The port is set so that the empty call list means something: destroying the base does not
    // close a handle that is still stored.
    display->setPort(3);
    ::testing::internal::CaptureStdout();
    // Deleting through the base pointer relies on a virtual destructor, which is how an owner that
    // knows only RYDisplay would release either kind.
    delete static_cast<ry::RYDisplay *>(display);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "RYDisplay::~RYDisplay()\n");
    EXPECT_TRUE(playerdouble::calls().empty());
}

TEST_F(DisplayInterfaceTest, BaseOperationsAlwaysAnswerZero) {
    BareDisplay display;
    const RyMessageCallback message = [](int32_t, const void *, intptr_t) {};
    // The base setters answer 0 for a function and for null alike, unlike the operations above
    // that answer -1.
    EXPECT_EQ(display.SetMessageCallback(message, 4), 0);
    EXPECT_EQ(display.SetMessageCallback(nullptr, 0), 0);
    EXPECT_EQ(display.SetCodecCallback(0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(display.messageCallback().callback, nullptr);
}

}  // namespace
