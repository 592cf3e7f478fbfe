// Storing the host's callbacks and the bridges that carry the player's
// calls to them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "VEDAVizozu.h"
#include "display/DisplayFixture.h"

namespace {

using displaytest::DisplayTest;
using Names = std::vector<std::string>;

// What the host's callbacks saw; one recorder per test.
struct Seen {
    std::mutex mutex;
    std::vector<int32_t> codes;
    std::vector<const void *> recordPointers;
    std::vector<std::vector<uint8_t>> recordBytes;
    std::vector<intptr_t> users;
    std::vector<intptr_t> drawValues;
    std::vector<std::vector<uint8_t>> positions;
};

Seen *seen = nullptr;

void onMessage(int32_t code, const void *params, intptr_t user) {
    std::lock_guard lock(seen->mutex);
    seen->codes.push_back(code);
    seen->recordPointers.push_back(params);
    const auto *b = static_cast<const uint8_t *>(params);
    seen->recordBytes.emplace_back(b, b + sizeof(RecordParams));
    seen->users.push_back(user);
}

void onDraw(intptr_t value, intptr_t user) {
    std::lock_guard lock(seen->mutex);
    seen->drawValues.push_back(value);
    seen->users.push_back(user);
}

void onDrawOther(intptr_t, intptr_t user) {
    std::lock_guard lock(seen->mutex);
    seen->users.push_back(-user);
}

void onPosition(const void *frame, intptr_t user) {
    std::lock_guard lock(seen->mutex);
    const auto *b = static_cast<const uint8_t *>(frame);
    seen->positions.emplace_back(b, b + sizeof(PositionFrame));
    seen->users.push_back(user);
}

void onPositionOther(const void *, intptr_t user) {
    std::lock_guard lock(seen->mutex);
    seen->users.push_back(-user);
}

RecordParams filledParams(uint32_t seed) {
    RecordParams params;
    for (uint32_t i = 0; i < RY_RECORD_PARAMS_WORDS; ++i) {
        params.words[i] = seed * 1000u + i;
    }
    return params;
}

std::vector<uint8_t> bytesOf(const RecordParams &params) {
    const auto *b = reinterpret_cast<const uint8_t *>(&params);
    return {b, b + sizeof params};
}

class CallbackBridgeTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        seen = &seen_;
    }
    void TearDown() override {
        DisplayTest::TearDown();
        seen = nullptr;
    }
    Seen seen_;
};

TEST_F(CallbackBridgeTest, MessageCodesAreTranslatedAndTheUserValueComesBack) {
    ry::RYDisplay *display = openLive();
    const intptr_t user = static_cast<intptr_t>(0x7fffffff12345678LL & INTPTR_MAX);
    EXPECT_EQ(RySetPlayerMessageCallback(&context, onMessage, user), 0);
    const struct {
        int32_t player;
        int32_t host;
    } codes[] = {{256, 25},  {257, 26}, {258, 27}, {259, 28}, {255, 255},
                 {260, 260}, {0, 0},    {-1, -1},  {25, 25},  {INT32_MIN, INT32_MIN}};
    for (const auto &c : codes) {
        ASSERT_TRUE(playerdouble::callMessage(display->port(), 111, c.player, 222));
    }
    ASSERT_EQ(seen_.codes.size(), std::size(codes));
    for (size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(seen_.codes[i], codes[i].host) << codes[i].player;
        EXPECT_EQ(seen_.users[i], user);
    }
}

TEST_F(CallbackBridgeTest, MessageShowsTheDisplaysRecordParamsCopyAtOneAddress) {
    ry::RYDisplay *display = openLive();
    RySetPlayerMessageCallback(&context, onMessage, 1);
    playerdouble::callMessage(display->port(), 0, 1, 0);
    RecordParams params = filledParams(3);
    playerdouble::scriptResult("RY_StartRecord", -4);
    EXPECT_EQ(RyStartRecord(&context, &params), -4);
    const RecordParams expected = params;
    params = filledParams(9);  // the host's block changes afterwards
    playerdouble::callMessage(display->port(), 0, 2, 0);
    ASSERT_EQ(seen_.recordBytes.size(), 2u);
    EXPECT_EQ(seen_.recordBytes[0], std::vector<uint8_t>(sizeof(RecordParams), 0));
    EXPECT_EQ(seen_.recordBytes[1], bytesOf(expected));
    EXPECT_EQ(seen_.recordPointers[0], seen_.recordPointers[1]);
    EXPECT_NE(seen_.recordPointers[1], static_cast<const void *>(&params));
    // StopRecord leaves the copy as it is.
    RyStopRecord(&context);
    playerdouble::callMessage(display->port(), 0, 3, 0);
    EXPECT_EQ(seen_.recordBytes.back(), bytesOf(expected));
}

TEST_F(CallbackBridgeTest, StartRecordCopiesBeforeThePlayerCall) {
    ry::RYDisplay *display = openLive();
    RySetPlayerMessageCallback(&context, onMessage, 1);
    const uint32_t port = display->port();
    playerdouble::setHook("RY_StartRecord", [port](const playerdouble::Call &) {
        playerdouble::callMessage(port, 0, 258, 0);
    });
    const RecordParams params = filledParams(5);
    playerdouble::scriptResult("RY_StartRecord", -1);
    RyStartRecord(&context, &params);
    playerdouble::setHook("RY_StartRecord", nullptr);
    ASSERT_EQ(seen_.recordBytes.size(), 1u);
    EXPECT_EQ(seen_.codes[0], 27);
    EXPECT_EQ(seen_.recordBytes[0], bytesOf(params));
}

// A host may call exports from inside its callback, also one that waits for
// another of its threads which is itself inside an export of this display.
TEST_F(CallbackBridgeTest, CallbacksNeverDeadlockWithStartRecord) {
    ry::RYDisplay *display = openLive();
    const uint32_t port = display->port();
    static CodecContext *hostContext;
    static std::atomic<bool> startRecordReturned;
    static std::atomic<bool> callbackEntered;
    static std::atomic<bool> waitTimedOut;
    static std::atomic<int32_t> nestedResult;
    static std::vector<uint8_t> seenAtEntry, seenAfterWait;
    hostContext = &context;
    startRecordReturned = false;
    callbackEntered = false;
    waitTimedOut = false;
    nestedResult = 0;
    seenAtEntry.clear();
    seenAfterWait.clear();
    RySetPlayerMessageCallback(
        &context,
        [](int32_t, const void *params, intptr_t) {
            const auto *b = static_cast<const uint8_t *>(params);
            seenAtEntry.assign(b, b + sizeof(RecordParams));
            // An export from inside the callback, on this very display.
            const RecordParams inner = filledParams(2);
            nestedResult = RyStartRecord(hostContext, &inner);
            callbackEntered = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!startRecordReturned && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            waitTimedOut = !startRecordReturned;
            seenAfterWait.assign(b, b + sizeof(RecordParams));
        },
        0);
    const RecordParams first = filledParams(1);
    RyStartRecord(&context, &first);

    std::thread player([port] { playerdouble::callMessage(port, 0, 1, 0); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!callbackEntered && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(callbackEntered);
    const RecordParams third = filledParams(3);
    EXPECT_EQ(RyStartRecord(&context, &third), 0);  // must return while the callback waits
    startRecordReturned = true;
    player.join();

    EXPECT_FALSE(waitTimedOut);  // StartRecord did not wait for the callback
    EXPECT_EQ(nestedResult, 0);
    // The block held still for the whole callback...
    EXPECT_EQ(seenAtEntry, bytesOf(first));
    EXPECT_EQ(seenAfterWait, bytesOf(first));
    // ...and the last StartRecord is what the next message shows.
    RySetPlayerMessageCallback(&context, onMessage, 0);
    playerdouble::callMessage(port, 0, 1, 0);
    ASSERT_EQ(seen_.recordBytes.size(), 1u);
    EXPECT_EQ(seen_.recordBytes[0], bytesOf(third));
}

TEST_F(CallbackBridgeTest, CallsWithoutAHostCallbackOrUserValueAreDropped) {
    ry::RYDisplay *display = openLive();
    const uint32_t port = display->port();
    ASSERT_EQ(RySetVideoDrawCallback(&context, nullptr, 5), 0);
    ASSERT_EQ(RySetPlayerPositionCallback(&context, nullptr, 6), 0);
    const uint32_t frameInfo[4] = {1, 2, 3, 4};
    EXPECT_TRUE(playerdouble::callMessage(port, 0, 256, 0));
    EXPECT_TRUE(playerdouble::callDraw(port, 0, 1));
    EXPECT_TRUE(playerdouble::callDecode(port, frameInfo));

    RySetPlayerMessageCallback(&context, onMessage, 1);
    RySetVideoDrawCallback(&context, onDraw, 2);
    RySetPlayerPositionCallback(&context, onPosition, 3);
    // A null user value, as a misbehaving player might pass.
    reinterpret_cast<RyPlayerMessageBridge>(playerdouble::messageRegistration(port)->bridge)(
        0, 256, 0, nullptr);
    reinterpret_cast<RyPlayerDrawBridge>(playerdouble::drawRegistration(port)->bridge)(0, 1,
                                                                                       nullptr);
    reinterpret_cast<RyPlayerDecodeBridge>(playerdouble::decodeRegistration(port)->bridge)(
        0, 0, 0, 0, 0, 0, frameInfo, nullptr);
    // A decode call without its frame information record.
    EXPECT_TRUE(playerdouble::callDecode(port, nullptr));
    EXPECT_TRUE(seen_.users.empty());
    EXPECT_TRUE(seen_.codes.empty());
}

TEST_F(CallbackBridgeTest, DrawValueAndPositionFrameReachTheHost) {
    ry::RYDisplay *display = openLive();
    const uint32_t port = display->port();
    ASSERT_EQ(RySetVideoDrawCallback(&context, onDraw, 41), 0);
    ASSERT_EQ(RySetPlayerPositionCallback(&context, onPosition, 42), 0);
    EXPECT_EQ(playerdouble::drawRegistration(port)->user, static_cast<void *>(display));
    EXPECT_EQ(playerdouble::decodeRegistration(port)->user, static_cast<void *>(display));

    const intptr_t drawValue = displaytest::addressOf(&seen_);  // a pointer-wide value
    playerdouble::callDraw(port, 7, drawValue);
    const uint32_t frameInfo[4] = {0x11111111, 0x22222222, 0xa1b2c3d4, 0x44444444};
    playerdouble::callDecode(port, frameInfo, {1, 2, 3, 4, 5, 6});

    ASSERT_EQ(seen_.drawValues.size(), 1u);
    EXPECT_EQ(seen_.drawValues[0], drawValue);
    ASSERT_EQ(seen_.positions.size(), 1u);
    std::vector<uint8_t> expected(56, 0);
    std::memcpy(expected.data() + 52, reinterpret_cast<const uint8_t *>(frameInfo) + 8, 4);
    EXPECT_EQ(seen_.positions[0], expected);
    EXPECT_EQ(seen_.users, (std::vector<intptr_t>{41, 42}));
}

TEST_F(CallbackBridgeTest, RefusedRegistrationKeepsTheEarlierPair) {
    ry::RYDisplay *display = openLive();
    const uint32_t port = display->port();
    ASSERT_EQ(RySetVideoDrawCallback(&context, onDraw, 1), 0);
    ASSERT_EQ(RySetPlayerPositionCallback(&context, onPosition, 2), 0);
    playerdouble::scriptResult("RY_SetDrawCallBack", 5);
    playerdouble::scriptResult("RY_SetDecodeCallBack", -3);
    EXPECT_EQ(RySetVideoDrawCallback(&context, onDrawOther, 10), 5);
    EXPECT_EQ(RySetPlayerPositionCallback(&context, onPositionOther, 20), -3);
    EXPECT_EQ(display->drawCallback().callback, &onDraw);
    EXPECT_EQ(display->drawCallback().user, 1);
    EXPECT_EQ(display->positionCallback().callback, &onPosition);
    EXPECT_EQ(display->positionCallback().user, 2);
    const uint32_t frameInfo[3] = {0, 0, 9};
    playerdouble::callDraw(port, 0, 0);
    playerdouble::callDecode(port, frameInfo);
    EXPECT_EQ(seen_.users, (std::vector<intptr_t>{1, 2}));
}

TEST_F(CallbackBridgeTest, NoHandleStoresNothingAndCallsNothing) {
    ry::RYDisplay *display = openLive();
    display->Close();
    const size_t from = mark();
    EXPECT_EQ(RySetVideoDrawCallback(&context, onDraw, 1), -1);
    EXPECT_EQ(RySetPlayerPositionCallback(&context, onPosition, 2), -1);
    EXPECT_TRUE(namesSince(from).empty());
    EXPECT_EQ(display->drawCallback().callback, nullptr);
    EXPECT_EQ(display->positionCallback().callback, nullptr);
}

TEST_F(CallbackBridgeTest, CodecCallbackKeepsOnlyItsLastTwoValues) {
    ry::RYDisplay *display = openLive();
    const RyCodecCallback codec = [](const void *, intptr_t) {};
    const size_t from = mark();
    EXPECT_EQ(RySetCodecCallback(&context, 1, 2, 3, codec, 77), 0);
    EXPECT_TRUE(namesSince(from).empty());
    EXPECT_EQ(display->codecCallback().callback, codec);
    EXPECT_EQ(display->codecCallback().user, 77);
}

TEST_F(CallbackBridgeTest, PositionAndDrawFollowTheStreamAcrossAReopen) {
    openLive();
    RySetVideoDrawCallback(&context, onDraw, 1);
    RySetPlayerPositionCallback(&context, onPosition, 2);
    RySetPlayerMessageCallback(&context, onMessage, 3);
    playerdouble::scriptHandle("RY_OpenStream", 0x4242);
    displaytest::Frame frame(RY_CODER_H265, displaytest::h265Slice());
    RyInputData(&context, frame.get());
    const uint32_t frameInfo[3] = {0, 0, 77};
    EXPECT_TRUE(playerdouble::callDraw(0x4242, 0, 5));
    EXPECT_TRUE(playerdouble::callDecode(0x4242, frameInfo));
    EXPECT_TRUE(playerdouble::callMessage(0x4242, 0, 259, 0));
    EXPECT_EQ(seen_.users, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(seen_.codes, std::vector<int32_t>{28});
}

TEST_F(CallbackBridgeTest, RecordFileDisplayNeverCallsTheMessageCallback) {
    ry::RYDisplay *display = openFile();
    EXPECT_EQ(RySetPlayerMessageCallback(&context, onMessage, 1), 0);
    PlayRecord record{};
    ::testing::internal::CaptureStdout();
    RyStartPlay(&context, &record);
    RyStopPlay(&context, 0);
    ::testing::internal::GetCapturedStdout();
    const RecordParams params = filledParams(1);
    RyStartRecord(&context, &params);
    ASSERT_EQ(RySetVideoDrawCallback(&context, onDraw, 2), 0);
    EXPECT_EQ(playerdouble::callCount("RY_SetMSGCallBack"), 0u);
    EXPECT_FALSE(playerdouble::callMessage(display->port(), 0, 256, 0));
    EXPECT_TRUE(playerdouble::callDraw(display->port(), 0, 3));
    EXPECT_TRUE(seen_.codes.empty());
    EXPECT_EQ(seen_.drawValues, std::vector<intptr_t>{3});
}

}  // namespace
