// The record object through its three exports, on the player double.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "double/PlayerDouble.h"
#include "support/RefusedOpens.h"

namespace {

namespace pd = playerdouble;
using Bytes = std::vector<uint8_t>;

// Compares the whole structure as raw bytes, so fields a test never names count too. Expected
// values are built from a zeroed MediaInfo for that reason.
Bytes bytesOf(const MediaInfo &info) {
    const auto *p = reinterpret_cast<const uint8_t *>(&info);
    return {p, p + sizeof info};
}

using refusedopens::ForeignObject;

// Each test gets an empty double, a zeroed context and filled parameters. The context holds the
// record object between the exported calls, so whatever a test leaves in it reaches TearDown.
class RecordObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        pd::reset();
        context = std::make_unique<CodecContext>();
        params = std::make_unique<RecordParams>();
        // Each word gets its own value, 0xA5000000, 0xA5000001 and so on, so a copy that is
        // shifted, shortened or reordered differs from the source.
        for (uint32_t i = 0; i < RY_RECORD_PARAMS_WORDS; ++i) {
            params->words[i] = 0xA5000000u + i;
        }
    }
    void TearDown() override {
        // Tests that leave a record open are closed here. The pointer in the context must still be
        // valid or null at this point.
        if (ry::storedObject(context.get()) != nullptr) {
            RyCloseRecordObject(context.get());
        }
    }

    // Opens a record with H.264 video and the default audio coder.
    uint32_t open() {
        context->u.stream.videoCoder = RY_CODER_H264;
        pd::scriptHandle("RY_OpenStreamRecord", 0x77);
        EXPECT_EQ(RyCreateRecordObject(context.get(), params.get()), 1);
        // Clears the open call and its log line, so callers see only what they cause afterwards.
        // It also drops scripts, so results must be scripted after open(); the object keeps handle
        // 0x77.
        pd::reset();
        return 0x77;
    }

    std::unique_ptr<CodecContext> context;
    std::unique_ptr<RecordParams> params;
};

struct OpenCase {
    const char *name;
    StreamDescriptor descriptor;
    // Varied between the cases (2, 1, 77) with no counterpart in expected: the record open must
    // give the same description whatever this type is.
    int32_t objectType;
    MediaInfo expected;
};

// Starts from a zeroed descriptor, so the fields not passed in stay 0.
StreamDescriptor descriptor(uint16_t mediaType, uint8_t video, uint8_t audio, uint16_t rate,
                            uint16_t width, uint16_t height) {
    StreamDescriptor d{};
    d.MediaType = mediaType;
    d.videoCoder = video;
    d.audioCoder = audio;
    d.frameRate = rate;
    d.width = width;
    d.height = height;
    return d;
}

MediaInfo openInfo(uint16_t mediaType, uint16_t video, uint16_t audio, uint16_t rate,
                   uint16_t width, uint16_t height) {
    MediaInfo m{};
    m.MediaType = mediaType;
    m.videoCoder = video;
    m.audioCoder = audio;
    m.frameRate = rate;
    m.width = width;
    m.height = height;
    return m;
}

// Fills fields that must not reach the player with non-zero values; if one leaked into the
// MediaInfo, the byte comparison would fail.
StreamDescriptor withLiveOnlyFields(StreamDescriptor d) {
    d.streamFlag = 1;
    d.wordA = 0xDEADBEEFu;
    std::memset(d.reserved6, 0xFF, sizeof d.reserved6);
    std::memset(d.reserved26, 0xFF, sizeof d.reserved26);
    return d;
}

// Each case opens one record and checks the player call, the copied parameters and the log line
// against the same expected MediaInfo, so the values logged must be those after defaults were
// applied.
TEST_F(RecordObjectTest, OpenDescribesTheStreamLogsItAndHandsOverCopies) {
    // Defaults apply field by field: audio coder 2, rate 25, width 1280, height 720, none for
    // video. In the last case MediaType 7 keeps its low two bits and becomes 3, width 0 becomes
    // 1280, and height 480 stays.
    const OpenCase cases[] = {
        {"zero descriptor takes the defaults, no video default", descriptor(0, 0, 0, 0, 0, 0), 2,
         openInfo(0, 0, 2, 25, 1280, 720)},
        {"non-zero values pass unchanged", descriptor(1, 150, 7, 30, 1920, 1080), 1,
         openInfo(1, 150, 7, 30, 1920, 1080)},
        {"MediaType keeps its two low bits; live-only fields ignored",
         withLiveOnlyFields(descriptor(7, 96, 0, 12, 0, 480)), 77,
         openInfo(3, 96, 2, 12, 1280, 480)},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        pd::reset();
        context = std::make_unique<CodecContext>();
        context->objectType = c.objectType;
        context->u.stream = c.descriptor;
        // 99 is a count the open cannot produce, so a hook that never ran is not mistaken for a
        // valid result.
        size_t logsAtOpen = 99;
        // Reads the log count while the player open is still in progress, which proves the order
        // of the two. It refers to a local of this iteration, so it must not fire later; the next
        // pd::reset removes it.
        pd::setHook("RY_OpenStreamRecord",
                    [&](const pd::Call &) { logsAtOpen = pd::logCalls().size(); });

        testing::internal::CaptureStdout();
        const int32_t created = RyCreateRecordObject(context.get(), params.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no trace line";
        ASSERT_EQ(created, 1);
        EXPECT_NE(context->object, nullptr);

        const auto opens = pd::calls("RY_OpenStreamRecord");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(pd::callNames(), std::vector<std::string>{"RY_OpenStreamRecord"});
        const Bytes hostParams(
            reinterpret_cast<const uint8_t *>(params.get()),
            reinterpret_cast<const uint8_t *>(params.get()) + sizeof(RecordParams));
        // The bytes must match while the address must differ: the player is given a copy, not the
        // caller's own structure.
        EXPECT_EQ(opens[0].records[0], hostParams);
        EXPECT_NE(opens[0].args[0], reinterpret_cast<intptr_t>(params.get()))
            << "the object's own copy";
        EXPECT_EQ(opens[0].records[1], bytesOf(c.expected));

        const auto logs = pd::logCalls();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logsAtOpen, 1u) << "logged before the player opens";
        EXPECT_EQ(logs[0].level, 600);
        EXPECT_EQ(logs[0].function, "RyRecordObject::OpenRecord");
        EXPECT_EQ(logs[0].format,
                  "record info MediaType:%d   videoCoder:%d   audioCoder:%d     frameRate:%d");
        EXPECT_EQ(logs[0].ints,
                  (std::vector<int32_t>{c.expected.MediaType, c.expected.videoCoder,
                                        c.expected.audioCoder, c.expected.frameRate}));
        RyCloseRecordObject(context.get());
    }
}

// Checks that the sign of the player's result decides whether the object is kept, and that the
// handle decides whether a close is needed.
TEST_F(RecordObjectTest, OpenResultDecidesWhetherTheObjectIsKept) {
    struct Case {
        int32_t playerResult;
        std::optional<uint32_t> handle;
        int32_t expected;
        std::vector<std::string> calls;
    };
    // Results 0 and 9 both answer 1 and keep the object, even when no handle was written. Negative
    // results answer -1: with handle 0x40 written it is closed again, without a handle there is
    // nothing to close.
    const Case cases[] = {
        {0, 0x40, 1, {"RY_OpenStreamRecord"}},
        {9, 0x40, 1, {"RY_OpenStreamRecord"}},
        {0, std::nullopt, 1, {"RY_OpenStreamRecord"}},
        {-1, 0x40, -1, {"RY_OpenStreamRecord", "RY_CloseStreamRecord"}},
        {-8, std::nullopt, -1, {"RY_OpenStreamRecord"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.playerResult);
        pd::reset();
        context = std::make_unique<CodecContext>();
        pd::scriptResult("RY_OpenStreamRecord", c.playerResult);
        pd::scriptHandle("RY_OpenStreamRecord", c.handle);

        EXPECT_EQ(RyCreateRecordObject(context.get(), params.get()), c.expected);
        EXPECT_EQ(pd::callNames(), c.calls);
        EXPECT_EQ(context->object != nullptr, c.expected == 1);
        if (c.calls.size() == 2) {
            EXPECT_EQ(pd::calls("RY_CloseStreamRecord")[0].args[0], 0x40);
        }
        EXPECT_EQ(pd::logCalls().size(), 1u) << "the log line is not withdrawn";
        // Closes the records that were kept before the next case replaces the context.
        RyCloseRecordObject(context.get());
    }
}

// Each refusal must leave the context's object pointer exactly as it was, and must stop before the
// log line as well as before the player call.
TEST_F(RecordObjectTest, RefusedOpensCreateNothingAndCallNothing) {
    const refusedopens::Cases cases;
    for (const refusedopens::Case &c : cases.all()) {
        SCOPED_TRACE(c.name);
        pd::reset();
        context->object = c.held;
        EXPECT_EQ(RyCreateRecordObject(c.nullContext ? nullptr : context.get(),
                                       c.nullParams ? nullptr : params.get()),
                  -1);
        EXPECT_TRUE(pd::calls().empty());
        EXPECT_TRUE(pd::logCalls().empty());
        EXPECT_EQ(context->object, c.held);
    }
    // The held pointers come from cases, which is gone by the time TearDown runs, so none may stay
    // in the context.
    context->object = nullptr;
}

// One open record takes all the frames in turn, so a frame's coder or result must not affect how
// the next one is handled.
TEST_F(RecordObjectTest, EveryFrameGoesToThePlayerWithItsOwnDescription) {
    context->u.stream.audioCoder = 0;  // the record's audio coder becomes 2
    const uint32_t handle = open();
    const uint8_t data[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    struct Case {
        const char *name;
        uint32_t frameKind;
        uint8_t coder;
        uint16_t mediaType;
        uint16_t frameType;
        int32_t playerResult;
    };
    // The low two bits of frameKind give the media type and bits 2 to 6 the frame type. 0x15 is
    // binary 10101: type 1, frame type 5. 0x7C gives 0 and 31; 0x80 sets only bit 7 and gives 0
    // and 0.
    const Case cases[] = {
        {"video frame", 0x00, 96, 0, 0, 0},
        {"audio frame", 0x15, 14, 1, 5, 0},
        {"highest frame type", 0x7C, 96, 0, 31, 0},
        {"bits above 6 ignored", 0x80, 96, 0, 0, 0},
        {"other coder, no reopen", 0x00, 150, 0, 0, 0},
        {"player failure passed through", 0x00, 96, 0, 0, -3},
        {"positive result passed through", 0x00, 96, 0, 0, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pd::reset();
        FrameHeader frame{};
        frame.frameKind = c.frameKind;
        frame.coder = c.coder;
        frame.wordA = 0x01020304u;
        frame.wordB = 0xF0E0D0C0u;
        // Fields the record input does not use.
        frame.frameFlag = 1;
        frame.width = 640;
        frame.height = 360;
        frame.frameRate = 60;
        frame.data = data;
        frame.dataLength = sizeof data;
        pd::scriptResult("RY_InputRecordData", c.playerResult);

        // The player's result is returned unchanged, so 12 stays 12; the open, in contrast, turns
        // a positive result into 1.
        EXPECT_EQ(RyInputRecordData(context.get(), &frame), c.playerResult);
        // Comparing the whole list also rules out a close or a second open around the input, which
        // matters for the case with another coder.
        ASSERT_EQ(pd::callNames(), std::vector<std::string>{"RY_InputRecordData"});
        const pd::Call call = pd::calls()[0];
        EXPECT_EQ(call.args[0], handle);
        EXPECT_EQ(call.args[1], reinterpret_cast<intptr_t>(data));
        EXPECT_EQ(call.args[2], static_cast<intptr_t>(sizeof data));
        EXPECT_EQ(call.records[0], Bytes(data, data + sizeof data));
        MediaInfo expected{};
        // The frame's coder goes into videoCoder even for the audio frame with coder 14, while
        // audioCoder stays at the 2 chosen at open. Size and rate stay 0 although the frame
        // carries them.
        expected.videoCoder = c.coder;
        expected.audioCoder = 2;
        expected.frameType = c.frameType;
        expected.MediaType = c.mediaType;
        expected.wordA = frame.wordA;
        expected.wordB = frame.wordB;
        EXPECT_EQ(call.records[1], bytesOf(expected));
    }
    EXPECT_EQ(pd::calls("RY_CloseStreamRecord").size(), 0u) << "never reopened";
}

// The context is emptied even when the player reports -5, so a failed close cannot be retried.
// That also lets the next iteration open on the same context.
TEST_F(RecordObjectTest, CloseReturnsThePlayersResultAndEmptiesTheContext) {
    for (const int32_t playerResult : {0, 1, -5}) {
        SCOPED_TRACE(playerResult);
        const uint32_t handle = open();
        pd::scriptResult("RY_CloseStreamRecord", playerResult);

        EXPECT_EQ(RyCloseRecordObject(context.get()), playerResult);
        EXPECT_EQ(context->object, nullptr);
        ASSERT_EQ(pd::callNames(), std::vector<std::string>{"RY_CloseStreamRecord"});
        EXPECT_EQ(pd::calls()[0].args[0], handle);

        pd::reset();
        FrameHeader frame{};
        EXPECT_EQ(RyCloseRecordObject(context.get()), -1);
        EXPECT_EQ(RyInputRecordData(context.get(), &frame), -1);
        EXPECT_TRUE(pd::calls().empty()) << "the close is not repeated";
    }
}

// Follows up the open that succeeds without a handle: the object exists, but input and close
// answer -1 without reaching the player. The close still removes the object from the context.
TEST_F(RecordObjectTest, OpenWithoutAHandleKeepsAnObjectThatNeverCallsThePlayer) {
    pd::scriptHandle("RY_OpenStreamRecord", std::nullopt);
    ASSERT_EQ(RyCreateRecordObject(context.get(), params.get()), 1);
    ASSERT_NE(context->object, nullptr);
    pd::reset();

    FrameHeader frame{};
    EXPECT_EQ(RyInputRecordData(context.get(), &frame), -1);
    EXPECT_EQ(RyCloseRecordObject(context.get()), -1);
    EXPECT_EQ(context->object, nullptr);
    EXPECT_TRUE(pd::calls().empty());
}

// Covers a null context, a context never opened, a null frame on an open record, and objects of
// another kind.
TEST_F(RecordObjectTest, InputAndCloseRefuseWhatIsNotAnOpenRecord) {
    FrameHeader frame{};
    EXPECT_EQ(RyInputRecordData(nullptr, &frame), -1);
    EXPECT_EQ(RyCloseRecordObject(nullptr), -1);
    EXPECT_EQ(RyInputRecordData(context.get(), &frame), -1) << "never opened";
    EXPECT_EQ(RyCloseRecordObject(context.get()), -1) << "never opened";

    open();
    EXPECT_EQ(RyInputRecordData(context.get(), nullptr), -1) << "null frame";
    EXPECT_TRUE(pd::calls().empty());

    // These objects differ from a record by their kind mark, so the exports must check the mark
    // before treating the stored pointer as a record.
    ForeignObject display(ry::ObjectKind::Display), talk(ry::ObjectKind::Talk);
    for (ry::MarkedObject *foreign :
         {static_cast<ry::MarkedObject *>(&display), static_cast<ry::MarkedObject *>(&talk)}) {
        // A separate context keeps the fixture's open record untouched, so TearDown can still
        // close it.
        CodecContext other{};
        other.object = foreign;
        EXPECT_EQ(RyInputRecordData(&other, &frame), -1);
        EXPECT_EQ(RyCloseRecordObject(&other), -1);
        EXPECT_EQ(other.object, foreign) << "another kind's object stays";
    }
    EXPECT_TRUE(pd::calls().empty());
}

}  // namespace
