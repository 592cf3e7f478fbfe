// The exports' checks, trace lines and results: null and empty contexts,
// objects of another kind, the open and close of displays and the exports
// that use no object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "RYDisplay.h"
#include "double/PlayerDouble.h"

namespace {

const std::string kNotOpened = "Codec Context has not been opened\n";

std::string entry(const char *name) { return std::string("Implement Fun ") + name + "\n"; }

// Runs `call` with standard output captured.
template <class F>
std::pair<int32_t, std::string> traced(F call) {
    ::testing::internal::CaptureStdout();
    const int32_t result = call();
    return {result, ::testing::internal::GetCapturedStdout()};
}

const PlayRecord kPlayRecord{};
const FrameHeader kFrame{};
const PlayerCtrlCommand kCommand{};
const DisplayRect kRect{};
const RecordParams kParams{};
const LookAtParams kLookAt{};
int32_t sizeFirst, sizeSecond;

void messageSink(int32_t, const void *, intptr_t) {}
void codecSink(const void *, intptr_t) {}
void drawSink(intptr_t, intptr_t) {}
void positionSink(const void *, intptr_t) {}

struct Export {
    const char *name;
    std::function<int32_t(CodecContext *)> call;
    bool entryLine;
    bool notOpenedLine;
    bool talkAccepts;  // served by a talk capture object too
};

std::vector<Export> contextExports() {
    return {
        {"RyStartPlay", [](CodecContext *c) { return RyStartPlay(c, &kPlayRecord); }, true, true,
         false},
        {"RyStopPlay", [](CodecContext *c) { return RyStopPlay(c, 0); }, true, true, false},
        {"RyInputData", [](CodecContext *c) { return RyInputData(c, &kFrame); }, false, false,
         false},
        {"RyGetVideoSize",
         [](CodecContext *c) { return RyGetVideoSize(c, &sizeFirst, &sizeSecond); }, false, false,
         false},
        {"RyPlayerCtrl", [](CodecContext *c) { return RyPlayerCtrl(c, &kCommand); }, false, false,
         false},
        {"RySetPlayerMessageCallback",
         [](CodecContext *c) { return RySetPlayerMessageCallback(c, messageSink, 1); }, false,
         false, true},
        {"RySetCodecCallback",
         [](CodecContext *c) { return RySetCodecCallback(c, 1, 2, 3, codecSink, 4); }, false, false,
         true},
        {"RySetVideoDrawCallback",
         [](CodecContext *c) { return RySetVideoDrawCallback(c, drawSink, 1); }, false, false,
         false},
        {"RySetPlayerPositionCallback",
         [](CodecContext *c) { return RySetPlayerPositionCallback(c, positionSink, 1); }, false,
         false, false},
        {"RyShowRect", [](CodecContext *c) { return RyShowRect(c, &kRect); }, false, false, false},
        {"RyOpenSound", [](CodecContext *c) { return RyOpenSound(c); }, false, false, false},
        {"RyCloseSound", [](CodecContext *c) { return RyCloseSound(c); }, false, false, false},
        {"RyStartRecord", [](CodecContext *c) { return RyStartRecord(c, &kParams); }, false, false,
         false},
        {"RyStopRecord", [](CodecContext *c) { return RyStopRecord(c); }, false, false, false},
        {"RySnapshot", [](CodecContext *c) { return RySnapshot(c, 1, 2); }, false, false, false},
        {"RyRefreshWindow", [](CodecContext *c) { return RyRefreshWindow(c); }, false, false,
         false},
        {"RySetDisplayMode", [](CodecContext *c) { return RySetDisplayMode(c, 1); }, false, false,
         false},
        {"RyAddFisheyeWindow", [](CodecContext *c) { return RyAddFisheyeWindow(c, 1); }, false,
         false, false},
        {"RyRemoveFisheyeWindow", [](CodecContext *c) { return RyRemoveFisheyeWindow(c, 1); },
         false, false, false},
        {"RySetFishEyeMode", [](CodecContext *c) { return RySetFishEyeMode(c, 1, 2); }, false,
         false, false},
        {"RySetViewport", [](CodecContext *c) { return RySetViewport(c, 1, 2); }, false, false,
         false},
        {"RySetFisheyeLookAt", [](CodecContext *c) { return RySetFisheyeLookAt(c, 1, &kLookAt); },
         false, false, false},
        {"RyPaintShape", [](CodecContext *c) { return RyPaintShape(c, 1, 2); }, false, false,
         false},
        {"RyPaintClean", [](CodecContext *c) { return RyPaintClean(c); }, true, false, false},
        {"RyCloseCodecObject", [](CodecContext *c) { return RyCloseCodecObject(c); }, true, true,
         false},
    };
}

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override { playerdouble::reset(); }
};

TEST_F(ExportsTest, NullAndEmptyContextsFailWithTheirTraceLines) {
    for (const Export &e : contextExports()) {
        const auto [nullResult, nullOut] = traced([&] { return e.call(nullptr); });
        EXPECT_EQ(nullResult, -1) << e.name;
        EXPECT_EQ(nullOut, e.entryLine ? entry(e.name) : "") << e.name;

        CodecContext empty{};
        empty.objectType = RY_OBJECT_LIVE_STREAM;
        const auto [emptyResult, emptyOut] = traced([&] { return e.call(&empty); });
        EXPECT_EQ(emptyResult, -1) << e.name;
        EXPECT_EQ(emptyOut,
                  (e.entryLine ? entry(e.name) : "") + (e.notOpenedLine ? kNotOpened : ""))
            << e.name;
        EXPECT_EQ(empty.object, nullptr) << e.name;
    }
    EXPECT_TRUE(playerdouble::calls().empty());
}

// A context holding a talk capture or a record object: the display exports
// refuse it without running anything, and leave it in place.
struct OtherKind {
    const char *name;
    std::function<int32_t(CodecContext *)> open;
    std::function<int32_t(CodecContext *)> close;
    bool isTalk;
};

TEST_F(ExportsTest, ObjectsOfAnotherKindAreRefused) {
    const TalkParams talk{};
    const RecordParams record{};
    const OtherKind kinds[] = {
        {"talk", [&](CodecContext *c) { return RyOpenTalk(c, &talk); }, RyCloseTalk, true},
        {"record", [&](CodecContext *c) { return RyCreateRecordObject(c, &record); },
         RyCloseRecordObject, false},
    };
    for (const OtherKind &kind : kinds) {
        CodecContext context{};
        context.objectType = RY_OBJECT_LIVE_STREAM;
        ASSERT_EQ(traced([&] { return kind.open(&context); }).first, 1) << kind.name;
        void *const object = context.object;
        ASSERT_NE(object, nullptr);
        const size_t before = playerdouble::calls().size();
        for (const Export &e : contextExports()) {
            const auto [result, out] = traced([&] { return e.call(&context); });
            const bool accepted = kind.isTalk && e.talkAccepts;
            EXPECT_EQ(result, accepted ? 0 : -1) << kind.name << ' ' << e.name;
            EXPECT_EQ(out, e.entryLine ? entry(e.name) : "") << kind.name << ' ' << e.name;
            EXPECT_EQ(context.object, object) << kind.name << ' ' << e.name;
        }
        const auto [openResult, openOut] = traced([&] { return RyOpenCodecObject(&context); });
        EXPECT_EQ(openResult, -1) << kind.name;
        EXPECT_EQ(openOut, entry("RyOpenCodecObject")) << kind.name;
        EXPECT_EQ(context.object, object) << kind.name;
        EXPECT_EQ(playerdouble::calls().size(), before) << kind.name;
        traced([&] { return kind.close(&context); });
        EXPECT_EQ(context.object, nullptr) << kind.name;
    }
}

TEST_F(ExportsTest, OpenOnAnOpenDisplayCreatesNothing) {
    CodecContext context{};
    context.objectType = RY_OBJECT_LIVE_STREAM;
    ASSERT_EQ(traced([&] { return RyOpenCodecObject(&context); }).first, 1);
    void *const object = context.object;
    const size_t before = playerdouble::calls().size();
    const auto [result, out] = traced([&] { return RyOpenCodecObject(&context); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, entry("RyOpenCodecObject"));
    EXPECT_EQ(context.object, object);
    EXPECT_EQ(playerdouble::calls().size(), before);
    traced([&] { return RyCloseCodecObject(&context); });
}

TEST_F(ExportsTest, ObjectTypeSelectsTheDisplay) {
    const struct {
        int32_t objectType;
        int32_t result;
        const char *openCall;  // null: nothing created
    } cases[] = {{1, 1, "RY_OpenRecFile"}, {2, 1, "RY_OpenStream"}, {0, -1, nullptr},
                 {3, -1, nullptr},         {-1, -1, nullptr},       {INT32_MAX, -1, nullptr}};
    for (const auto &c : cases) {
        playerdouble::reset();
        CodecContext context{};
        context.objectType = c.objectType;
        const auto [result, out] = traced([&] { return RyOpenCodecObject(&context); });
        EXPECT_EQ(result, c.result) << c.objectType;
        EXPECT_EQ(out, entry("RyOpenCodecObject")) << c.objectType;
        if (c.openCall == nullptr) {
            EXPECT_EQ(context.object, nullptr);
            EXPECT_TRUE(playerdouble::calls().empty());
            continue;
        }
        ASSERT_NE(context.object, nullptr);
        EXPECT_EQ(playerdouble::calls().at(0).function, c.openCall);
        const auto [closeResult, closeOut] = traced([&] { return RyCloseCodecObject(&context); });
        EXPECT_EQ(closeResult, 1);
        EXPECT_EQ(closeOut, entry("RyCloseCodecObject") + "RYDisplay::~RYDisplay()\n");
        EXPECT_EQ(context.object, nullptr);
        const auto [againResult, againOut] = traced([&] { return RyCloseCodecObject(&context); });
        EXPECT_EQ(againResult, -1);
        EXPECT_EQ(againOut, entry("RyCloseCodecObject") + kNotOpened);
    }
}

TEST_F(ExportsTest, OpenWithANullContextWritesItsEntryLineOnly) {
    const auto [result, out] = traced([] { return RyOpenCodecObject(nullptr); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, entry("RyOpenCodecObject"));
    EXPECT_TRUE(playerdouble::calls().empty());
}

TEST_F(ExportsTest, OpenThatReturnsZeroCountsAsSuccess) {
    for (int32_t openResult : {0, 5}) {
        CodecContext context{};
        context.objectType = RY_OBJECT_RECORD_FILE;
        playerdouble::scriptResult("RY_OpenRecFile", openResult);
        EXPECT_EQ(traced([&] { return RyOpenCodecObject(&context); }).first, 1) << openResult;
        EXPECT_NE(context.object, nullptr);
        traced([&] { return RyCloseCodecObject(&context); });
    }
}

TEST_F(ExportsTest, ClosedContextOpensAgainAsAnotherKind) {
    CodecContext context{};
    context.objectType = RY_OBJECT_LIVE_STREAM;
    ASSERT_EQ(traced([&] { return RyOpenCodecObject(&context); }).first, 1);
    traced([&] { return RyCloseCodecObject(&context); });
    const TalkParams talk{};
    EXPECT_EQ(traced([&] { return RyOpenTalk(&context, &talk); }).first, 1);
    traced([&] { return RyCloseTalk(&context); });
    context.objectType = RY_OBJECT_RECORD_FILE;
    EXPECT_EQ(traced([&] { return RyOpenCodecObject(&context); }).first, 1);
    traced([&] { return RyCloseCodecObject(&context); });
}

TEST_F(ExportsTest, CreatePlayWindowOnlyClearsTheObject) {
    CodecContext context{};
    int sentinel = 0;
    context.object = &sentinel;  // never looked at
    std::memset(context.host0, 0x11, sizeof context.host0);
    context.objectType = 77;
    const auto [result, out] = traced([&] { return RyCreatePlayWindow(&context); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, entry("RyCreatePlayWindow"));
    EXPECT_EQ(context.object, nullptr);
    EXPECT_EQ(context.objectType, 77);
    EXPECT_EQ(context.host0[7], 0x11);
    const auto [nullResult, nullOut] = traced([] { return RyCreatePlayWindow(nullptr); });
    EXPECT_EQ(nullResult, -1);
    EXPECT_EQ(nullOut, entry("RyCreatePlayWindow"));
    EXPECT_TRUE(playerdouble::calls().empty());
}

TEST_F(ExportsTest, ExportsWithoutAnObjectGiveFixedAnswers) {
    for (intptr_t value : {intptr_t{0}, intptr_t{-1}, intptr_t{1}, INTPTR_MAX}) {
        const struct {
            const char *name;
            std::function<int32_t()> call;
            int32_t result;
            bool entryLine;
        } cases[] = {
            {"RyDestoryPlayWindow", [&] { return RyDestoryPlayWindow(value); }, -1, true},
            {"RyCodecOutputInitialize", [&] { return RyCodecOutputInitialize(value); }, 1, false},
            {"RyCodecOutputCleanup", [&] { return RyCodecOutputCleanup(value); }, 1, false},
            {"RySetCodecVolume", [&] { return RySetCodecVolume(value, value); }, -1, true},
            {"RyCaptureWindowScreen", [&] { return RyCaptureWindowScreen(value, value); }, -1,
             true},
        };
        for (const auto &c : cases) {
            const auto [result, out] = traced(c.call);
            EXPECT_EQ(result, c.result) << c.name << ' ' << value;
            EXPECT_EQ(out, c.entryLine ? entry(c.name) : "") << c.name;
        }
    }
    EXPECT_TRUE(playerdouble::calls().empty());
}

}  // namespace
