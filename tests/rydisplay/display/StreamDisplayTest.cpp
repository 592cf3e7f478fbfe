// The live display on the player double: open, play, the frame path with its
// coder and frame-rate rules and key-frame wait, stop and close.
#include "display/DisplayFixture.h"

namespace {

using displaytest::DisplayTest;
using displaytest::Frame;
using displaytest::mediaInfoOf;
using Names = std::vector<std::string>;

class StreamDisplayTest : public DisplayTest {};

TEST_F(StreamDisplayTest, OpenDescribesTheStreamAndRegistersTheMessageBridge) {
    // A video coder of 0 in the descriptor must reach the player as 96, as the check on the info
    // below shows, while the rate of 30 passes unchanged.
    StreamDescriptor d = displaytest::descriptor(0, 30);
    d.streamFlag = 1;
    d.wordA = 0xdeadbeef;
    // A handle other than the fixture's usual 0x100 shows that the port and the callback
    // registration use what the open call returned.
    playerdouble::scriptHandle("RY_OpenStream", 0x777);
    ry::RYDisplay *display = openLive(d);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(playerdouble::callNames(), (Names{"RY_OpenStream", "RY_SetMSGCallBack"}));
    const auto open = playerdouble::calls("RY_OpenStream").at(0);
    // The description is read from the bytes the double recorded during the call, so it shows what
    // the player saw at that moment.
    const MediaInfo info = mediaInfoOf(open.records.at(0));
    EXPECT_EQ(info.videoCoder, 96);
    EXPECT_EQ(info.audioCoder, 3);
    EXPECT_EQ(info.frameRate, 30);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.frameType, 1);
    // The 4 comes from the descriptor's streamFlag of 1; other flag values give 0.
    EXPECT_EQ(info.flagValue, 4);
    EXPECT_EQ(info.wordA, 0xdeadbeefu);
    // The player got the display's own description, which it may keep.
    EXPECT_EQ(open.args.at(0), displaytest::addressOf(&display->mediaInfo()));
    EXPECT_EQ(display->port(), 0x777u);
    const auto registration = playerdouble::messageRegistration(0x777);
    ASSERT_TRUE(registration.has_value());
    // The display passes itself as the user pointer. The registration is thus tied to this object
    // and to this handle.
    EXPECT_EQ(registration->user, static_cast<void *>(display));
    EXPECT_EQ(playerdouble::calls("RY_SetMSGCallBack").at(0).args.at(0), 0x777);
}

TEST_F(StreamDisplayTest, FailedOpenRegistersNoBridgeAndDestroysTheDisplay) {
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream = displaytest::descriptor();
    playerdouble::scriptResult("RY_OpenStream", -3);
    // The open fails and still hands out a handle. The result code decides: the handle must be
    // neither registered nor closed, so RY_OpenStream stays the only call.
    playerdouble::scriptHandle("RY_OpenStream", 0x55);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyOpenCodecObject(&context), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Implement Fun RyOpenCodecObject\nRYDisplay::~RYDisplay()\n");
    // The failed display is destroyed inside the same export, as the destructor's line shows, and
    // the context must not keep a pointer to it.
    EXPECT_EQ(context.object, nullptr);
    EXPECT_EQ(playerdouble::callNames(), Names{"RY_OpenStream"});
    EXPECT_FALSE(playerdouble::messageRegistration(0x55).has_value());
}

TEST_F(StreamDisplayTest, OpenOnADisplayWithAHandleCallsNothingButRebuildsTheDescription) {
    ry::RYDisplay *display = openLive();
    const size_t from = mark();
    context.u.stream.frameRate = 60;
    // The description is rebuilt before the handle is tested. A second Open therefore returns -1
    // and leaves the running stream alone, yet mediaInfo already shows 60.
    EXPECT_EQ(display->Open(&context), -1);
    EXPECT_TRUE(namesSince(from).empty());
    EXPECT_EQ(display->mediaInfo().frameRate, 60);
}

TEST_F(StreamDisplayTest, StartPlayKeepsTheRecordAndANullRecordPlaysWindowZero) {
    ry::RYDisplay *display = openLive();
    // The 9 is the window handed to the player. The other values only serve the final byte
    // comparison of the whole record.
    PlayRecord record{{1, 2, 3, 4}, 9, 6};
    playerdouble::scriptResult("RY_Play2", 42);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyStartPlay(&context, &record), 42);
    // The scripted 42 was used up by the first call, so this one gets the double's default result
    // of 0.
    EXPECT_EQ(RyStartPlay(&context, nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Implement Fun RyStartPlay\nImplement Fun RyStartPlay\n");
    const auto plays = playerdouble::calls("RY_Play2");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].args, (std::vector<intptr_t>{0x100, 9, 0}));
    EXPECT_EQ(plays[1].args, (std::vector<intptr_t>{0x100, 0, 0}));
    // The null record made the player play into window 0 but did not overwrite the stored one. A
    // later reopen depends on that, as NullPlayRecordKeepsTheWindowForTheReopen shows.
    EXPECT_EQ(std::memcmp(&display->playRecord(), &record, sizeof record), 0);
}

TEST_F(StreamDisplayTest, StopPlayGetVideoSizeAndCloseUseTheHandleAsTheyAre) {
    ry::RYDisplay *display = openLive();
    playerdouble::scriptResult("RY_Stop", -4);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RyStopPlay(&context, 12345), -4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Implement Fun RyStopPlay\n");
    playerdouble::scriptResult("RY_CloseStream", -6);
    // A failing close still clears the port. The error goes to the caller, but the old handle is
    // not used again.
    EXPECT_EQ(display->Close(), -6);
    EXPECT_EQ(display->port(), 0u);
    // No handle test on the live display's own GetVideoSize.
    playerdouble::setPictureSize(320, 240);
    int32_t first = 0;
    int32_t second = 0;
    EXPECT_EQ(RyGetVideoSize(&context, &first, &second), 0);
    EXPECT_EQ(first, 320);
    EXPECT_EQ(second, 240);
    const auto size = playerdouble::calls("RY_GetPictureSize").at(0);
    // The handle goes out as 0 after the close, and the caller's own two integers are passed by
    // address, so the player fills them directly.
    EXPECT_EQ(size.args, (std::vector<intptr_t>{0, displaytest::addressOf(&first),
                                                displaytest::addressOf(&second)}));
}

TEST_F(StreamDisplayTest, FramePassesDataByAddressWithItsOwnDescription) {
    openLive(displaytest::descriptor(RY_CODER_H264));
    // The frame kind 0x14 holds the media type in bits 0-1, here 0, and the frame type in bits
    // 2-6: 0x14 >> 2 is 5.
    Frame frame(RY_CODER_H264, displaytest::h264Sps(), 0x14);
    frame.header.frameFlag = 1;
    frame.header.wordA = 0x01020304;
    frame.header.wordB = 0x0a0b0c0d;
    playerdouble::scriptResult("RY_InputData", 17);
    const size_t from = mark();
    EXPECT_EQ(RyInputData(&context, frame.get()), 17);
    const auto calls = callsSince(from);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "RY_InputData");
    EXPECT_EQ(calls[0].args.at(0), 0x100);
    // The data is not copied on the way: the player gets the address of the frame's own bytes and
    // their length, 7.
    EXPECT_EQ(calls[0].args.at(1), displaytest::addressOf(frame.data.data()));
    EXPECT_EQ(calls[0].args.at(2), 7);
    const MediaInfo info = mediaInfoOf(calls[0].records.at(1));
    EXPECT_EQ(info.videoCoder, 96);
    // The audio coder is not part of the frame; it comes from the description of the opened
    // stream.
    EXPECT_EQ(info.audioCoder, 3);
    EXPECT_EQ(info.frameType, 5);
    // The key-frame mark is set from the frame's bytes, a parameter set here, although no wait is
    // running.
    EXPECT_EQ(info.keyFrame, 1);
    EXPECT_EQ(info.flagValue, 4);
    EXPECT_EQ(info.wordA, 0x01020304u);
    EXPECT_EQ(info.wordB, 0x0a0b0c0du);
}

TEST_F(StreamDisplayTest, NullFrameIsRefusedWithoutAPlayerCall) {
    openLive();
    // The mark is taken after the open, so the calls of the open do not count.
    const size_t from = mark();
    EXPECT_EQ(RyInputData(&context, nullptr), -1);
    EXPECT_TRUE(namesSince(from).empty());
}

// The reopen on a change of video coder, with what the display holds before.
struct ReopenCase {
    // Becomes the last part of the test's name, so it has to be unique within the suite and may
    // hold only letters, digits and underscores.
    const char *name;
    bool startPlay;  // StartPlay with window 7 first
    bool stopPlay;   // then StopPlay
    bool positionCallback;
    bool drawCallback;
    intptr_t window;  // the window the new stream plays into
    // The full list of player calls, in order, from the frame with the new coder up to and
    // including the passing on of that frame.
    Names expected;
};

// Combines the display fixture with the case as parameter; each ReopenCase runs as a test with a
// freshly built fixture.
class ReopenTest : public DisplayTest, public ::testing::WithParamInterface<ReopenCase> {};

// The two sinks do nothing: the tests look only at whether and when they are registered with the
// player again.
void drawSink(intptr_t, intptr_t) {}
void positionSink(const void *, intptr_t) {}

TEST_P(ReopenTest, CoderChangeReopensThePlayerStream) {
    const ReopenCase &c = GetParam();
    ry::RYDisplay *display = openLive(displaytest::descriptor(RY_CODER_H264));
    ::testing::internal::CaptureStdout();
    PlayRecord record{};
    record.window = 7;
    if (c.startPlay) {
        RyStartPlay(&context, &record);
    }
    // Stopping does not make the display forget its window: StoppedStartsAgain expects the new
    // stream to play into window 7.
    if (c.stopPlay) {
        RyStopPlay(&context, 0);
    }
    ::testing::internal::GetCapturedStdout();
    // The callbacks are set on the old handle before the mark. What the lists count is thus their
    // second registration, on the new stream.
    if (c.positionCallback) {
        ASSERT_EQ(RySetPlayerPositionCallback(&context, positionSink, 1), 0);
    }
    if (c.drawCallback) {
        ASSERT_EQ(RySetVideoDrawCallback(&context, drawSink, 2), 0);
    }
    // The mode belongs to what must survive the reopen; it comes back as the third argument of
    // RY_Play2 below.
    RySetDisplayMode(&context, 2);
    // The new stream gets its own handle, so a call that still used the closed 0x100 can be told
    // apart.
    playerdouble::scriptHandle("RY_OpenStream", 0x900);

    // The new coder comes with a parameter set, a rate and a size, so the reopened description has
    // to take coder, rate, width and height from this one frame.
    Frame frame(RY_CODER_H265, displaytest::h265Vps(), 0, 30);
    frame.header.width = 1920;
    frame.header.height = 1080;
    const size_t from = mark();
    RyInputData(&context, frame.get());
    EXPECT_EQ(namesSince(from), c.expected);

    const auto calls = callsSince(from);
    EXPECT_EQ(calls.at(0).args.at(0), 0x100);  // RY_Stop on the old stream
    EXPECT_EQ(calls.at(1).args.at(0), 0x100);  // RY_CloseStream
    // The first five calls are the same in all cases: stop, close, open, message callback, play.
    // That makes the fixed indexes 2 and 4 usable here.
    const MediaInfo reopened = mediaInfoOf(calls.at(2).records.at(0));
    EXPECT_EQ(reopened.videoCoder, 150);
    EXPECT_EQ(reopened.frameRate, 30);
    EXPECT_EQ(reopened.width, 1920);
    EXPECT_EQ(reopened.height, 1080);
    // The frame header gives no audio coder for the stream, so the earlier value of 3 has to be
    // carried over.
    EXPECT_EQ(reopened.audioCoder, 3);
    EXPECT_EQ(calls.at(4).args, (std::vector<intptr_t>{0x900, c.window, 2}));
    // From the message callback on, every call must use the new handle, including the frame that
    // caused the reopen.
    for (size_t i = 3; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].args.at(0), 0x900) << calls[i].function;
    }
    EXPECT_EQ(display->port(), 0x900u);
    // The frame itself was tested against the new coder.
    EXPECT_EQ(mediaInfoOf(calls.back().records.at(1)).keyFrame, 1);
    EXPECT_TRUE(playerdouble::messageRegistration(0x900).has_value());
}

// A reopen plays in each case, even if nothing was played before; the window is then 0. Callbacks
// are registered after RY_Play2, decode before draw, and only those that were set. The frame comes
// last, so it meets a stream that is fully set up.
INSTANTIATE_TEST_SUITE_P(
    Live, ReopenTest,
    ::testing::Values(ReopenCase{"NeverPlayed",
                                 false,
                                 false,
                                 false,
                                 false,
                                 0,
                                 {"RY_Stop", "RY_CloseStream", "RY_OpenStream", "RY_SetMSGCallBack",
                                  "RY_Play2", "RY_InputData"}},
                      ReopenCase{"StoppedStartsAgain",
                                 true,
                                 true,
                                 false,
                                 false,
                                 7,
                                 {"RY_Stop", "RY_CloseStream", "RY_OpenStream", "RY_SetMSGCallBack",
                                  "RY_Play2", "RY_InputData"}},
                      ReopenCase{"WithPositionCallback",
                                 true,
                                 false,
                                 true,
                                 false,
                                 7,
                                 {"RY_Stop", "RY_CloseStream", "RY_OpenStream", "RY_SetMSGCallBack",
                                  "RY_Play2", "RY_SetDecodeCallBack", "RY_InputData"}},
                      ReopenCase{"WithDrawCallback",
                                 true,
                                 false,
                                 false,
                                 true,
                                 7,
                                 {"RY_Stop", "RY_CloseStream", "RY_OpenStream", "RY_SetMSGCallBack",
                                  "RY_Play2", "RY_SetDrawCallBack", "RY_InputData"}},
                      ReopenCase{"WithBothCallbacks",
                                 true,
                                 false,
                                 true,
                                 true,
                                 7,
                                 {"RY_Stop", "RY_CloseStream", "RY_OpenStream", "RY_SetMSGCallBack",
                                  "RY_Play2", "RY_SetDecodeCallBack", "RY_SetDrawCallBack",
                                  "RY_InputData"}}),
    [](const ::testing::TestParamInfo<ReopenCase> &p) { return std::string(p.param.name); });

TEST_F(StreamDisplayTest, NullPlayRecordKeepsTheWindowForTheReopen) {
    openLive();
    PlayRecord record{};
    record.window = 9;
    ::testing::internal::CaptureStdout();
    RyStartPlay(&context, &record);
    // The player is told window 0 here, but the display keeps the record with window 9.
    RyStartPlay(&context, nullptr);
    ::testing::internal::GetCapturedStdout();
    Frame frame(RY_CODER_H265, displaytest::h265Slice());
    const size_t from = mark();
    RyInputData(&context, frame.get());
    // This is the third play, made by the reopen. A 0 here would mean that the null record had
    // replaced the stored window.
    EXPECT_EQ(playerdouble::calls("RY_Play2").back().args.at(1), 9);
    // Six calls are a full reopen without callbacks: stop, close, open, message callback, play and
    // the frame.
    EXPECT_EQ(namesSince(from).size(), 6u);
}

TEST_F(StreamDisplayTest, FailedReopenRegistersNothingAndTriesAgainOnlyOnTheNextCoderChange) {
    ry::RYDisplay *display = openLive(displaytest::descriptor(RY_CODER_H264));
    // Only the next open fails. The one made for the H.264 frame further down finds no script and
    // works again.
    playerdouble::scriptResult("RY_OpenStream", -2);
    playerdouble::scriptHandle("RY_OpenStream", std::nullopt);
    playerdouble::scriptResult("RY_InputData", -5);
    Frame h265(RY_CODER_H265, displaytest::h265Slice());
    size_t from = mark();
    // The frame is handed on even though the reopen failed, and the caller sees the player's -5
    // rather than the -2 of the open.
    EXPECT_EQ(RyInputData(&context, h265.get()), -5);
    EXPECT_EQ(namesSince(from),
              (Names{"RY_Stop", "RY_CloseStream", "RY_OpenStream", "RY_InputData"}));
    // The port is 0 after the failed open, and the frame goes out with that 0 as its handle.
    EXPECT_EQ(playerdouble::calls("RY_InputData").back().args.at(0), 0);
    EXPECT_EQ(display->port(), 0u);

    from = mark();
    // The display took over coder 150 although the open failed. A second H.265 frame therefore
    // shows no change and causes no further attempt.
    RyInputData(&context, h265.get());
    EXPECT_EQ(namesSince(from), Names{"RY_InputData"});

    // Going back to H.264 is a change again, so the whole sequence runs, with stop and close
    // called even though the port is 0.
    Frame h264(RY_CODER_H264, displaytest::h264Slice());
    from = mark();
    RyInputData(&context, h264.get());
    EXPECT_EQ(namesSince(from), (Names{"RY_Stop", "RY_CloseStream", "RY_OpenStream",
                                       "RY_SetMSGCallBack", "RY_Play2", "RY_InputData"}));
}

TEST_F(StreamDisplayTest, CoderZeroOpensAsH264AndReopensOnlyForAnotherCoder) {
    ry::RYDisplay *display = openLive(displaytest::descriptor(0));
    // The description was opened with 96 in place of 0, so an H.264 frame matches it and passes
    // without a reopen.
    Frame h264(RY_CODER_H264, displaytest::h264Slice());
    size_t from = mark();
    RyInputData(&context, h264.get());
    EXPECT_EQ(namesSince(from), Names{"RY_InputData"});
    // A frame's coder is compared and taken over as it is. The 0 differs from 96 and reopens the
    // stream, and this time it is not replaced by 96.
    Frame zero(0, displaytest::h264Slice());
    from = mark();
    RyInputData(&context, zero.get());
    EXPECT_EQ(namesSince(from).size(), 6u);
    EXPECT_EQ(mediaInfoOf(playerdouble::calls("RY_OpenStream").back().records.at(0)).videoCoder, 0);
    EXPECT_EQ(display->mediaInfo().videoCoder, 0);
}

TEST_F(StreamDisplayTest, CoderChangeKeepsSizeAndRateThatTheFrameLeavesZero) {
    ry::RYDisplay *display = openLive(displaytest::descriptor(RY_CODER_H264, 25));
    Frame frame(RY_CODER_H265, displaytest::h265Slice(), 0, 0);
    // Width and height are taken only as a pair. With height 0 the 1920 is dropped as well, and
    // the stream stays at 640 by 480.
    frame.header.width = 1920;
    frame.header.height = 0;
    RyInputData(&context, frame.get());
    EXPECT_EQ(display->mediaInfo().frameRate, 25);
    EXPECT_EQ(display->mediaInfo().width, 640);
    EXPECT_EQ(display->mediaInfo().height, 480);
    // A rate of 0 counts as not given when the coder changes: 25 stays and no update is sent.
    // Without a coder change a 0 is followed like any other rate, as the steps in
    // FrameRateMovesOnOnlyWhenItChangesByMoreThanOne show.
    EXPECT_EQ(playerdouble::callCount("RY_SetStreamInfo"), 0u);
}

TEST_F(StreamDisplayTest, AudioFramesFollowNeitherCoderNorRate) {
    ry::RYDisplay *display = openLive(displaytest::descriptor(RY_CODER_H264, 25));
    // Kind 0x01 gives media type 1. Coder 0x11 and rate 8 both differ enough from 96 and 25 that a
    // video frame with them would cause a reopen.
    Frame audio(0x11, {1, 2, 3, 4, 5, 6, 7}, 0x01, 8);
    const size_t from = mark();
    RyInputData(&context, audio.get());
    EXPECT_EQ(namesSince(from), Names{"RY_InputData"});
    const MediaInfo info = mediaInfoOf(playerdouble::calls("RY_InputData").back().records.at(1));
    // The frame's own coder still reaches the player in its info; only the stream's description
    // stays as it was.
    EXPECT_EQ(info.videoCoder, 0x11);
    EXPECT_EQ(info.audioCoder, 3);
    EXPECT_EQ(info.MediaType, 1);
    EXPECT_EQ(display->mediaInfo().videoCoder, 96);
    EXPECT_EQ(display->mediaInfo().frameRate, 25);
}

TEST_F(StreamDisplayTest, FrameRateMovesOnOnlyWhenItChangesByMoreThanOne) {
    ry::RYDisplay *display = openLive(displaytest::descriptor(RY_CODER_H264, 25));
    // Each step is compared with the stored rate, which moves only on an update. From 25, both 26
    // and 24 are ignored; 27 is taken; 28 is ignored; 25 is then two away from 27 and taken. The
    // last step, 65535 to 0, must count as a large change, although in 16-bit arithmetic the two
    // lie only 1 apart.
    const struct {
        uint16_t frameRate;
        bool update;
    } steps[] = {{26, false}, {24, false}, {27, true}, {28, false}, {25, true},    {0, true},
                 {1, false},  {25, true},  {23, true}, {25, true},  {65535, true}, {0, true}};
    for (const auto &step : steps) {
        // The double counts over the whole test, so each step is judged by how much the count
        // grows.
        const size_t before = playerdouble::callCount("RY_SetStreamInfo");
        const uint16_t rateBefore = display->mediaInfo().frameRate;
        Frame frame(RY_CODER_H264, displaytest::h264Slice(), 0, step.frameRate);
        RyInputData(&context, frame.get());
        const auto updates = playerdouble::calls("RY_SetStreamInfo");
        ASSERT_EQ(updates.size(), before + (step.update ? 1 : 0))
            << rateBefore << " -> " << step.frameRate;
        if (step.update) {
            // The update carries nothing but the rate. Comparing the whole record shows that no
            // coder or size slips in with it.
            MediaInfo expected{};
            expected.frameRate = step.frameRate;
            EXPECT_EQ(std::memcmp(updates.back().records.at(0).data(), &expected, sizeof expected),
                      0);
            EXPECT_EQ(updates.back().args.at(0), 0x100);
            EXPECT_EQ(display->mediaInfo().frameRate, step.frameRate);
        } else {
            // An ignored rate must not be stored, or a slow drift in steps of one would never lead
            // to an update.
            EXPECT_EQ(display->mediaInfo().frameRate, rateBefore);
        }
    }
}

// The key-frame wait, for both coders, after a buffer reset and after -8.
struct WaitCase {
    const char *name;
    uint8_t coder;
    // Data that passes the key-frame test for this coder and so ends the wait.
    std::vector<uint8_t> key;
    // Data of an ordinary slice, which is dropped while the wait lasts and passed on afterwards.
    std::vector<uint8_t> other;
};

class KeyFrameWaitTest : public DisplayTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    // Feeds frames and tells which reached the player.
    void expectDroppedUntilKeyFrame() {
        // Expects the wait to be on already and the double to have no scripted result left. It
        // runs through dropped video, passing audio, dropped video again, the key frame, and then
        // normal flow.
        const WaitCase &c = GetParam();
        Frame other(c.coder, c.other);
        Frame audio(0x11, c.other, 0x01);
        Frame audioLikeKey(0x11, c.key, 0x01);
        Frame key(c.coder, c.key);
        size_t from = mark();
        // The -1 comes from the display itself: the player is not called, and dropping a frame
        // does not end the wait.
        EXPECT_EQ(RyInputData(&context, other.get()), -1);
        EXPECT_TRUE(namesSince(from).empty());
        EXPECT_TRUE(display()->waitKeyFrame());
        // Audio frames need no key frame: they reach the player, and even one
        // whose bytes look like a key frame leaves the wait on.
        from = mark();
        EXPECT_EQ(RyInputData(&context, audio.get()), 0);
        EXPECT_EQ(RyInputData(&context, audioLikeKey.get()), 0);
        EXPECT_EQ(namesSince(from), (std::vector<std::string>{"RY_InputData", "RY_InputData"}));
        EXPECT_TRUE(display()->waitKeyFrame());
        from = mark();
        // Repeated after the audio frames to show by behaviour, not just by the flag, that they
        // did not open the way for video.
        EXPECT_EQ(RyInputData(&context, other.get()), -1);
        EXPECT_TRUE(namesSince(from).empty());

        // Scripted only now, so that the result 3 belongs to the key frame. It shows that this
        // frame reached the player and that the player's answer came back.
        playerdouble::scriptResult("RY_InputData", 3);
        from = mark();
        EXPECT_EQ(RyInputData(&context, key.get()), 3);
        ASSERT_EQ(namesSince(from), std::vector<std::string>{"RY_InputData"});
        EXPECT_EQ(mediaInfoOf(playerdouble::calls("RY_InputData").back().records.at(1)).keyFrame,
                  1);
        // The key frame ends the wait and is itself passed on, so decoding can start with it.
        EXPECT_FALSE(display()->waitKeyFrame());

        from = mark();
        // The same slice that was refused twice now passes, marked as no key frame.
        EXPECT_EQ(RyInputData(&context, other.get()), 0);
        EXPECT_EQ(namesSince(from), std::vector<std::string>{"RY_InputData"});
        EXPECT_EQ(mediaInfoOf(playerdouble::calls("RY_InputData").back().records.at(1)).keyFrame,
                  0);
    }
};

TEST_P(KeyFrameWaitTest, AfterBufferReset) {
    openLive(displaytest::descriptor(GetParam().coder));
    PlayerCtrlCommand reset{};
    reset.command = RY_CTRL_RESET_BUFFER;
    // The double answers 0 here; that a failing reset starts the wait as well is shown in
    // PlayerControlTest.
    EXPECT_EQ(RyPlayerCtrl(&context, &reset), 0);
    expectDroppedUntilKeyFrame();
}

TEST_P(KeyFrameWaitTest, AfterThePlayerLostTheDecode) {
    openLive(displaytest::descriptor(GetParam().coder));
    Frame other(GetParam().coder, GetParam().other);
    playerdouble::scriptResult("RY_InputData", -8);
    // No wait is running yet, so this slice does reach the player. Its -8 is returned unchanged
    // and starts the wait for the frames that follow.
    EXPECT_EQ(RyInputData(&context, other.get()), -8);
    expectDroppedUntilKeyFrame();
}

// Each coder runs both tests with its own bytes, since what counts as a key frame depends on the
// coder.
INSTANTIATE_TEST_SUITE_P(Live, KeyFrameWaitTest,
                         ::testing::Values(WaitCase{"H264", RY_CODER_H264, displaytest::h264Sps(),
                                                    displaytest::h264Slice()},
                                           WaitCase{"H265", RY_CODER_H265, displaytest::h265Vps(),
                                                    displaytest::h265Slice()}),
                         [](const ::testing::TestParamInfo<WaitCase> &p) {
                             return std::string(p.param.name);
                         });

// The coder and rate of a frame are followed before the wait looks at it, and
// the wait tests the frame against the new coder: an H.264 stream that turns
// into H.265 during a wait ends the wait at the first H.265 parameter set.
TEST_F(StreamDisplayTest, WaitAcrossACoderChangeEndsAtTheNewCodersKeyFrame) {
    openLive(displaytest::descriptor(RY_CODER_H264));
    PlayerCtrlCommand reset{};
    reset.command = RY_CTRL_RESET_BUFFER;
    RyPlayerCtrl(&context, &reset);

    // The slice is refused by the wait, yet its new rate of 30 is sent to the player first.
    // Following the rate only for frames that pass would lose this change.
    Frame fasterSlice(RY_CODER_H264, displaytest::h264Slice(), 0, 30);
    size_t from = mark();
    EXPECT_EQ(RyInputData(&context, fasterSlice.get()), -1);
    EXPECT_EQ(namesSince(from), Names{"RY_SetStreamInfo"});

    Frame vps(RY_CODER_H265, displaytest::h265Vps(), 0, 30);
    from = mark();
    // The reopen runs first and the frame is then tested as H.265. Tested against the old coder,
    // the parameter set would not count and the frame would be dropped.
    EXPECT_EQ(RyInputData(&context, vps.get()), 0);
    EXPECT_EQ(namesSince(from), (Names{"RY_Stop", "RY_CloseStream", "RY_OpenStream",
                                       "RY_SetMSGCallBack", "RY_Play2", "RY_InputData"}));
    EXPECT_EQ(mediaInfoOf(playerdouble::calls("RY_InputData").back().records.at(1)).keyFrame, 1);
    EXPECT_FALSE(display()->waitKeyFrame());
}

TEST_F(StreamDisplayTest, WithAnUnknownCoderTheWaitNeverEnds) {
    // The stream and its frames share coder 97, so no reopen happens. The key-frame test accepts
    // only 96 and 150, which means that even H.264 parameter set bytes do not end the wait.
    openLive(displaytest::descriptor(97));
    PlayerCtrlCommand reset{};
    reset.command = RY_CTRL_RESET_BUFFER;
    RyPlayerCtrl(&context, &reset);
    Frame frame(97, displaytest::h264Sps());
    const size_t from = mark();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RyInputData(&context, frame.get()), -1);
    }
    EXPECT_TRUE(namesSince(from).empty());
}

TEST_F(StreamDisplayTest, CloseThroughTheExportClosesOnceAndDestroys) {
    openLive();
    playerdouble::scriptResult("RY_CloseStream", -9);
    ::testing::internal::CaptureStdout();
    // The export returns 1 although the player's close failed with -9; that error does not reach
    // the caller.
    EXPECT_EQ(RyCloseCodecObject(&context), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Implement Fun RyCloseCodecObject\nRYDisplay::~RYDisplay()\n");
    EXPECT_EQ(context.object, nullptr);
    const auto closes = playerdouble::calls("RY_CloseStream");
    // One close in total: the destructor that runs in the same call must not close the handle a
    // second time.
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args.at(0), 0x100);
}

}  // namespace
