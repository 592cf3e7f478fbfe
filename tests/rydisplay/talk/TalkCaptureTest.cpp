// The talk capture object through its exports, on the player double.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RYDisplay.h"
#include "VEDAVizozu.h"
#include "api/ContextObject.h"
#include "double/PlayerDouble.h"
#include "support/RefusedOpens.h"
#include "talk/RyCaptureAudio.h"

namespace {

namespace pd = playerdouble;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// The tests compare captured standard output with these strings for exact equality, so both the
// wording and the trailing newline count.
const std::string kOpenLine = "Implement Fun RyOpenTalk\n";
const std::string kCloseLine = "Implement Fun RyCloseTalk\n";
const std::string kNotOpenedLine = "Codec Context has not been opened\n";

using refusedopens::ForeignObject;

// What the host's codec callback received.
struct Delivery {
    // A copy of the frame's bytes, so that a test can compare them after the callback has
    // returned.
    Bytes frame;
    intptr_t user;
};
// Held by recordDelivery while it appends and by SetUp while it clears the list.
std::mutex deliveriesMutex;
std::vector<Delivery> deliveries;

void recordDelivery(const void *frame, intptr_t user) {
    const auto *p = static_cast<const uint8_t *>(frame);
    std::lock_guard lock(deliveriesMutex);
    // Reads sizeof(CodecFrame) bytes, so `frame` must point at a whole CodecFrame.
    deliveries.push_back({Bytes(p, p + sizeof(CodecFrame)), user});
}

int messageCalls = 0;
void countMessage(int32_t, const void *, intptr_t) { ++messageCalls; }

// Every field gets its own byte pattern, so a swapped or shifted field shows when the bytes passed
// to the player are compared.
TalkParams talkParams() {
    TalkParams t{};
    t.word0 = 0x11121314u;
    t.word4 = 0x21222324u;
    t.word8 = 0x31323334u;
    t.field12 = 0x4142u;
    t.field14 = 0x5152u;
    t.word16 = 0x61626364u;
    t.word20 = 0xFFFFFFFFu;  // not the capture's
    return t;
}

class TalkCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        pd::reset();
        std::lock_guard lock(deliveriesMutex);
        deliveries.clear();
        messageCalls = 0;
    }
    void TearDown() override {
        // Closes what a test left open, also after a failed assertion. A test that puts an object
        // of its own into `context` must take it out again before it ends.
        if (ry::storedObject(&context) != nullptr) {
            testing::internal::CaptureStdout();
            RyCloseTalk(&context);
            testing::internal::GetCapturedStdout();
        }
    }

    // Opens a capture with handle `handle`; later calls are counted from here,
    // since the double keeps the bridge registration only until a reset.
    void open(uint32_t handle) {
        // Scripted before the open, because the object connects and starts only when the player
        // call writes a handle.
        pd::scriptHandle("RY_OpenCaptureSound2", handle);
        testing::internal::CaptureStdout();
        const int32_t result = RyOpenTalk(&context, &params);
        testing::internal::GetCapturedStdout();
        // A failed ASSERT leaves only open(), not the test that called it.
        ASSERT_EQ(result, 1);
        // An index into the double's call log: after a successful open with a handle it is 3.
        // pd::reset() empties the log and makes the index stale, so tests that reset read
        // pd::calls() directly afterwards.
        mark = pd::calls().size();
    }

    // Calls made since open() returned.
    std::vector<pd::Call> callsSinceOpen() const {
        // One local copy supplies both iterators, which must come from the same vector.
        auto all = pd::calls();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
    }
    Names namesSinceOpen() const {
        Names names;
        for (const auto &call : callsSinceOpen()) {
            names.push_back(call.function);
        }
        return names;
    }

    int32_t closeTalk(CodecContext *target, std::string &out) {
        testing::internal::CaptureStdout();
        const int32_t result = RyCloseTalk(target);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    CodecContext context{};
    TalkParams params = talkParams();
    size_t mark = 0;
};

// The handle decides whether the object connects and starts, and the sign of the player's result
// decides whether it is kept. With handle 0x51 and result -1, all three opening calls are made,
// then stop and close undo them and the open returns -1.
TEST_F(TalkCaptureTest, OpenConnectsAndStartsWhenThePlayerWroteAHandle) {
    struct Case {
        const char *name;
        int32_t playerResult;
        // nullopt makes the double write no handle.
        std::optional<uint32_t> handle;
        int32_t expected;
        Names calls;
    };
    const Names connected{"RY_OpenCaptureSound2", "RY_SetAVDataCallBack", "RY_StartCaptureSound"};
    const Names closedAgain{"RY_OpenCaptureSound2", "RY_SetAVDataCallBack", "RY_StartCaptureSound",
                            "RY_StopCaptureSound", "RY_CloseCaptureSound"};
    const Case cases[] = {
        {"success", 0, 0x51u, 1, connected},
        {"positive result counts as success", 7, 0x51u, 1, connected},
        {"failure after a written handle", -1, 0x51u, -1, closedAgain},
        {"success without a handle", 0, std::nullopt, 1, {"RY_OpenCaptureSound2"}},
        {"failure without a handle", -4, std::nullopt, -1, {"RY_OpenCaptureSound2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pd::reset();
        // An open refuses a context that already holds an object, so each case starts with an
        // empty one.
        context = CodecContext{};
        pd::scriptResult("RY_OpenCaptureSound2", c.playerResult);
        pd::scriptHandle("RY_OpenCaptureSound2", c.handle);

        testing::internal::CaptureStdout();
        EXPECT_EQ(RyOpenTalk(&context, &params), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kOpenLine);
        EXPECT_EQ(pd::callNames(), c.calls);
        EXPECT_EQ(context.object != nullptr, c.expected == 1);

        const auto calls = pd::calls();
        // Cases without a handle log a single call and have no value in c.handle, so neither may
        // be looked at for them.
        if (c.calls.size() >= 3) {
            const intptr_t handle = static_cast<intptr_t>(*c.handle);
            EXPECT_EQ(calls[1].args[0], handle);
            EXPECT_NE(calls[1].args[1], 0);
            EXPECT_NE(calls[1].args[2], 0);
            if (c.expected == 1) {
                // The user value is a RyCaptureAudio pointer while the context stores the
                // MarkedObject base, so it is converted before the two are compared.
                auto *user = reinterpret_cast<ry::RyCaptureAudio *>(calls[1].args[2]);
                EXPECT_EQ(static_cast<ry::MarkedObject *>(user), context.object)
                    << "the object is the user value";
            }
            for (size_t i = 2; i < calls.size(); ++i) {
                EXPECT_EQ(calls[i].args[0], handle) << calls[i].function;
            }
        }
        if (c.expected == 1) {
            // Empties the log so that only the close's calls are counted: two with a handle, none
            // without.
            pd::reset();
            std::string out;
            EXPECT_EQ(closeTalk(&context, out), 1);
            EXPECT_EQ(pd::callNames().size(), c.handle ? 2u : 0u)
                << "stop and close only for a handle";
        }
    }
}

TEST_F(TalkCaptureTest, CaptureParamsCarryTheFirstTwentyBytesAndAZeroWord) {
    open(0x52);
    const auto opens = pd::calls("RY_OpenCaptureSound2");
    ASSERT_EQ(opens.size(), 1u);
    Bytes expected(reinterpret_cast<const uint8_t *>(&params),
                   reinterpret_cast<const uint8_t *>(&params) + 20);
    // The record is 24 bytes: the first 20 of TalkParams and four zeros. talkParams() sets word20
    // to all ones, so copying it by mistake would end the record in FF bytes.
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(opens[0].records[0], expected);
}

TEST_F(TalkCaptureTest, RefusedOpensWriteOnlyTheEntryLineAndCallNothing) {
    const refusedopens::Cases cases;
    for (const refusedopens::Case &c : cases.all()) {
        SCOPED_TRACE(c.name);
        pd::reset();
        // The context only borrows this object; `cases` owns it, and the last check of the loop
        // shows that the refused open left it in place.
        context.object = c.held;
        testing::internal::CaptureStdout();
        EXPECT_EQ(RyOpenTalk(c.nullContext ? nullptr : &context, c.nullParams ? nullptr : &params),
                  -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kOpenLine);
        EXPECT_TRUE(pd::calls().empty());
        EXPECT_EQ(context.object, c.held);
    }
    // `cases` is destroyed before TearDown runs, so the context must not still point into it.
    context.object = nullptr;
}

// A second close finds the context empty and adds the not-opened line, while a null context gets
// the entry line alone.
TEST_F(TalkCaptureTest, CloseStopsThenClosesOnceAndEmptiesTheContext) {
    open(0x53);
    std::string out;
    EXPECT_EQ(closeTalk(&context, out), 1);
    EXPECT_EQ(out, kCloseLine);
    EXPECT_EQ(context.object, nullptr);
    EXPECT_EQ(namesSinceOpen(), (Names{"RY_StopCaptureSound", "RY_CloseCaptureSound"}));
    for (const auto &call : callsSinceOpen()) {
        EXPECT_EQ(call.args[0], 0x53);
    }

    // Drops the first close's calls, so that the empty log at the end speaks for the refused
    // closes only.
    pd::reset();
    EXPECT_EQ(closeTalk(&context, out), -1);
    EXPECT_EQ(out, kCloseLine + kNotOpenedLine);
    EXPECT_EQ(closeTalk(nullptr, out), -1);
    EXPECT_EQ(out, kCloseLine);
    EXPECT_TRUE(pd::calls().empty());
}

TEST_F(TalkCaptureTest, CloseLeavesAnotherKindsObjectAlone) {
    ForeignObject display(ry::ObjectKind::Display), record(ry::ObjectKind::Record);
    for (ry::MarkedObject *foreign :
         {static_cast<ry::MarkedObject *>(&display), static_cast<ry::MarkedObject *>(&record)}) {
        // A context of its own keeps the foreign object out of TearDown, which closes whatever the
        // fixture's context holds.
        CodecContext other{};
        other.object = foreign;
        std::string out;
        EXPECT_EQ(closeTalk(&other, out), -1);
        EXPECT_EQ(out, kCloseLine) << "there is an object, so no not-opened line";
        EXPECT_EQ(other.object, foreign);
    }
    EXPECT_TRUE(pd::calls().empty());
}

// The record exports must tell the object's kind before they use it: each returns -1, makes no
// player call and leaves the pointer as it was, so TearDown can still close the talk object.
TEST_F(TalkCaptureTest, RecordExportsRefuseATalkObject) {
    open(0x54);
    FrameHeader frame{};
    RecordParams recordParams{};
    void *const talk = context.object;
    EXPECT_EQ(RyInputRecordData(&context, &frame), -1);
    EXPECT_EQ(RyCloseRecordObject(&context), -1);
    EXPECT_EQ(RyCreateRecordObject(&context, &recordParams), -1);
    EXPECT_EQ(context.object, talk);
    EXPECT_TRUE(callsSinceOpen().empty());
}

TEST_F(TalkCaptureTest, BlocksReachTheCodecCallbackInACodecFrame) {
    open(0x55);
    const uint8_t block[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto registration = pd::captureRegistration(0x55);
    ASSERT_TRUE(registration);
    // The bridge is taken from the registration so that it can also be called directly with a null
    // user value.
    const auto bridge = reinterpret_cast<RyCaptureDataBridge>(registration->bridge);

    // Before a callback is stored every block is dropped; so is a call
    // without the object as user value.
    ASSERT_TRUE(pd::callCapture(0x55, 1, block, sizeof block, 4));
    bridge(1, block, sizeof block, 4, nullptr);
    EXPECT_TRUE(deliveries.empty());

    // The numbers 111, 222 and 333 must not turn up in the frame, nor may the 0x1111 and 0x4444
    // passed with each block: the expected bytes are zero outside the pointer and the length.
    EXPECT_EQ(RySetCodecCallback(&context, 111, 222, 333, recordDelivery, 0x7766), 0);
    EXPECT_EQ(RySetPlayerMessageCallback(&context, countMessage, 5), 0);
    // Zero and negative lengths are passed on unchanged, with the block pointer still set.
    for (const int32_t length : {static_cast<int32_t>(sizeof block), 0, -1}) {
        SCOPED_TRACE(length);
        deliveries.clear();
        ASSERT_TRUE(pd::callCapture(0x55, 0x1111, block, length, 0x4444));
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].user, 0x7766);
        // The block pointer sits at offset 28 and the length at 44, so length -1 gives FF in bytes
        // 44 to 47. memcpy is used because offset 28 is not aligned for an 8-byte pointer.
        Bytes expected(sizeof(CodecFrame), 0);
        const void *data = block;
        std::memcpy(expected.data() + 28, &data, sizeof data);
        std::memcpy(expected.data() + 44, &length, sizeof length);
        EXPECT_EQ(deliveries[0].frame, expected);
    }
    EXPECT_EQ(messageCalls, 0) << "the talk object never calls the message callback";

    // A null callback silences delivery while the capture goes on.
    deliveries.clear();
    // The user value stays the same, so the missing callback alone stops the delivery.
    EXPECT_EQ(RySetCodecCallback(&context, 0, 0, 0, nullptr, 0x7766), 0);
    ASSERT_TRUE(pd::callCapture(0x55, 0, block, sizeof block, 0));
    EXPECT_TRUE(deliveries.empty());
    EXPECT_TRUE(callsSinceOpen().empty()) << "delivery calls nothing in the player";
}

}  // namespace
