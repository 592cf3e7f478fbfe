// A host's live streams through libRYDisplay.so on our engine, on streams
// made by the ffmpeg command when the test runs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostStream.h"
#include "ReferenceDecode.h"

namespace rytest {
namespace {

// Drives the display's exports as a host would and checks what comes back through the callbacks.
// Tests on the OpenedStream fixture open a HostStream, register its callbacks, start play and feed
// encoded frames; a frame is known by its timestamp, so the recorded positions show which pictures
// came and in what order. Callbacks arrive while the test goes on, so a test waits for a count,
// size or message before it compares. Key frames are ten frames apart, which decides where play
// starts and resumes. The last test runs sixteen hosts at once without the fixture.
constexpr int32_t kDropped = -1;           // the display's own answer for a frame it drops
constexpr int32_t kHostFirstPicture = 25;  // RY_MSG_FIRST_PICTURE as the host sees it

// Command codes for HostStream::control; kSpeed is the one that goes with a speed text.
constexpr int32_t kPause = 1, kResume = 2, kSpeed = 3, kReset = 5, kStep = 9;

// Distinct from frame numbers, so a mix-up of the two shows.
uint32_t stampOf(int index) { return 500000u + static_cast<uint32_t>(index) * 40u; }

// Both ends are included: stampsOf(20, 24) gives five stamps, 500800 to 500960.
std::vector<uint32_t> stampsOf(int first, int last) {
    std::vector<uint32_t> stamps;
    for (int i = first; i <= last; ++i)
        stamps.push_back(stampOf(i));
    return stamps;
}

// Works on its own copy. A list shorter than count is left alone, since resize would pad it with
// zeros.
std::vector<uint32_t> firstOf(std::vector<uint32_t> stamps, size_t count) {
    if (stamps.size() > count)
        stamps.resize(count);
    return stamps;
}

// With gop 10 the key frames are 0, 10 and 20. The tests below have these numbers built into their
// ranges and counts, so a change here changes what they must expect.
MediaSpec smallStream(int coder, int frames = 30) {
    MediaSpec spec;
    spec.coder = coder;
    spec.width = 320;
    spec.height = 240;
    spec.frames = frames;
    spec.gop = 10;
    return spec;
}

// A slice NAL unit of the coder whose header and data are noise.
MediaFrame corruptFrame(int coder) {
    MediaFrame frame;
    if (coder == RY_CODER_H265)
        frame.data = {0, 0, 0, 1, 0x02, 0x01};  // TRAIL_R
    else
        frame.data = {0, 0, 0, 1, 0x41};  // non-IDR slice
    // The bytes run from 0xff down to 0x38 and none is zero, so no second start code can turn up
    // in the noise.
    for (int i = 0; i < 200; ++i)
        frame.data.push_back(static_cast<uint8_t>(0xff - i));
    return frame;
}

// Opening is left to openWith because each test picks its own stream, and play is left to the test
// so that it can make calls before it. The HostStream closes itself when the fixture goes.
class OpenedStream : public ::testing::Test {
protected:
    void openWith(const MediaSpec &spec) {
        spec_ = spec;
        host_ = std::make_unique<HostStream>(spec);
        // The open answers 1 on success, not RY_OK, and must come first: the callbacks are
        // registered on the opened context.
        ASSERT_EQ(host_->open(), 1);
        ASSERT_TRUE(host_->attach());
    }
    // Feeds first to last, both included, and wants RY_OK for each frame. Frames expected to be
    // refused must be fed one by one with host_->feed instead. The stamp follows from the index,
    // so feeding an index twice repeats its stamp.
    void feedRange(int first, int last) {
        const auto &frames = testStream(spec_);
        for (int i = first; i <= last; ++i)
            ASSERT_EQ(host_->feed(frames[i], stampOf(i)), RY_OK) << "frame " << i;
    }
    MediaSpec spec_;
    std::unique_ptr<HostStream> host_;
};

// Adds the coder as a parameter, so a TEST_P here runs once per coder while a TEST_F on
// OpenedStream runs once.
class EveryCoder : public OpenedStream, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCoder, EachFrameReachesThePositionCallbackWithItsTimestamp) {
    openWith(smallStream(GetParam()));
    int32_t width = 0, height = 0;
    // Nothing has been decoded yet, so there is no size to give.
    EXPECT_EQ(RyGetVideoSize(host_->context(), &width, &height), RY_E_NO_PICTURE);
    ASSERT_EQ(host_->play(RY_PLAY_LOW_LATENCY), RY_OK);
    feedRange(0, 29);
    ASSERT_TRUE(host_->waitPositions(30));
    EXPECT_EQ(host_->positions(), stampsOf(0, 29));
    EXPECT_TRUE(host_->positionFramesClean());

    ASSERT_EQ(RyGetVideoSize(host_->context(), &width, &height), RY_OK);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Positions and draws come through separate callbacks, so thirty positions do not prove that
    // thirty draws have been recorded; they need their own wait.
    ASSERT_TRUE(host_->waitFor([&] { return host_->draws().size() >= 30; }));
    for (const DrawnSize &d : host_->draws()) {
        EXPECT_EQ(d.width, 320);
        EXPECT_EQ(d.height, 240);
        EXPECT_TRUE(d.surfaceValid);
    }
    ASSERT_TRUE(host_->waitMessage(kHostFirstPicture));
    // Once for the stream, not once per picture.
    EXPECT_EQ(host_->messages(kHostFirstPicture), 1u);
    EXPECT_EQ(host_->messages(kHostKeyFrameNeeded), 0u);
}

TEST_F(OpenedStream, SnapshotDecodesBackToThePictureSize) {
    MediaSpec spec = smallStream(RY_CODER_H264);
    spec.width = 352;
    spec.height = 288;
    openWith(spec);
    TempDir dir;
    // Asked for before play, when there is no picture to save. The refusal must not leave a file
    // either, as the count at the end shows.
    const std::string early = dir.file("early.png");
    EXPECT_EQ(RySnapshot(host_->context(), reinterpret_cast<intptr_t>(early.c_str()), 0),
              RY_E_NO_PICTURE);
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 4);
    ASSERT_TRUE(host_->waitPositions(5));

    // The upper-case ending must be taken as well.
    for (const char *name : {"shot.jpg", "shot.PNG", "shot.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        // The second argument plays no part.
        ASSERT_EQ(RySnapshot(host_->context(), reinterpret_cast<intptr_t>(path.c_str()), 77),
                  RY_OK);
        int width = 0, height = 0;
        ASSERT_TRUE(decodedSize(path, width, height));
        EXPECT_EQ(width, 352);
        EXPECT_EQ(height, 288);
    }
    // Three different refusals: an ending that is not supported, a folder that does not exist, and
    // a null path.
    const std::string gif = dir.file("shot.gif");
    const std::string missing = dir.file("no/such/folder/shot.jpg");
    EXPECT_EQ(RySnapshot(host_->context(), reinterpret_cast<intptr_t>(gif.c_str()), 0),
              RY_E_IMAGE_FORMAT);
    EXPECT_EQ(RySnapshot(host_->context(), reinterpret_cast<intptr_t>(missing.c_str()), 0),
              RY_E_IO);
    EXPECT_EQ(RySnapshot(host_->context(), 0, 0), RY_E_BAD_ARGUMENT);
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 3u);  // the three images, no temporary left
}

TEST_F(OpenedStream, FramesFedBeforePlayStartAtTheirLastKeyFrameAndAudioIsTaken) {
    openWith(smallStream(RY_CODER_H264));
    // Frames 0 to 24 hold key frames at 0, 10 and 20. Play starts at 20, so five pictures come, 20
    // to 24.
    feedRange(0, 24);
    // The sound has a stamp of its own, 12345, which would stand out in the positions if it were
    // ever shown as a picture.
    MediaFrame sound;
    sound.data.assign(160, 0x55);
    FrameHeader audio = frameHeader(sound, spec_, 12345);
    audio.frameKind = RY_MEDIA_AUDIO;
    audio.coder = 2;
    EXPECT_EQ(RyInputData(host_->context(), &audio), RY_OK);
    ASSERT_EQ(host_->play(), RY_OK);
    ASSERT_TRUE(host_->waitPositions(5));
    EXPECT_EQ(host_->positions(), stampsOf(20, 24));

    // Stopped, the stream still takes frames, and plays on from them.
    ASSERT_EQ(RyStopPlay(host_->context(), 0), RY_OK);
    // There is no key frame among 25 to 29, so these pictures depend on what was decoded before
    // the stop. The list must go on from 24 with nothing repeated.
    feedRange(25, 29);
    ASSERT_EQ(host_->play(), RY_OK);
    ASSERT_TRUE(host_->waitPositions(10));
    EXPECT_EQ(host_->positions(), stampsOf(20, 29));
}

TEST_F(OpenedStream, UnknownCoderOpensAndRefusesItsFramesWithOneMessage) {
    MediaSpec spec = smallStream(RY_CODER_H264);
    openWith(spec);
    ASSERT_EQ(host_->play(), RY_OK);
    // Only the header's coder changes; the data fed below are still H.264 frames.
    spec.coder = 77;  // the display reopens on it, the engine cannot decode it
    const auto &frames = testStream(smallStream(RY_CODER_H264));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host_->feed(frames[i], spec, stampOf(i)), RY_E_UNSUPPORTED_CODER) << i;
    constexpr int32_t kHostUnsupportedCoder = 27;
    ASSERT_TRUE(host_->waitMessage(kHostUnsupportedCoder));
    // A wait that is meant to run out: three frames were refused, and for 200 ms no second message
    // may follow the first.
    EXPECT_FALSE(host_->waitFor([&] { return host_->messages(kHostUnsupportedCoder) > 1; },
                                std::chrono::milliseconds(200)));
    EXPECT_EQ(host_->positionCount(), 0u);
}

TEST_F(OpenedStream, ExportsCalledFromInsideThePositionCallbackAnswer) {
    openWith(smallStream(RY_CODER_H264));
    TempDir dir;
    const std::string path = dir.file("inside.png");
    // They start at -100 so that a hook that never ran fails the checks below. They are atomic
    // because the callback may run on another thread than the test.
    std::atomic<int> sizeStatus{-100}, snapshotStatus{-100};
    // Must be set before play, as the callback reads it without a lock.
    host_->inPositionCallback = [&](uint32_t position) {
        if (position != stampOf(2))
            return;
        int32_t width = 0, height = 0;
        sizeStatus = RyGetVideoSize(host_->context(), &width, &height);
        snapshotStatus = RySnapshot(host_->context(), reinterpret_cast<intptr_t>(path.c_str()), 0);
    };
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 9);
    ASSERT_TRUE(host_->waitPositions(10));
    EXPECT_EQ(sizeStatus.load(), RY_OK);
    EXPECT_EQ(snapshotStatus.load(), RY_OK);
    int width = 0, height = 0;
    ASSERT_TRUE(decodedSize(path, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

TEST_F(OpenedStream, ShowRectSetsThePartOfThePictureThatIsDrawn) {
    openWith(smallStream(RY_CODER_H264));
    // Left, top, right and bottom: 176 - 16 gives the width 160, and 128 - 8 the height 120.
    const DisplayRect part{16, 8, 176, 128};
    ASSERT_EQ(RyShowRect(host_->context(), &part), RY_OK);
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 0);
    ASSERT_TRUE(host_->waitFor([&] { return host_->draws().size() >= 1; }));
    EXPECT_EQ(host_->draws()[0].width, 160);
    EXPECT_EQ(host_->draws()[0].height, 120);
    // Reaching past the picture: clipped to it.
    const DisplayRect past{300, 200, 400, 300};
    ASSERT_EQ(RyShowRect(host_->context(), &past), RY_OK);
    feedRange(1, 1);
    // Of the 320x240 picture, 320 - 300 = 20 columns and 240 - 200 = 40 rows remain. The test
    // looks at the last draw because the list still holds the 160x120 one.
    ASSERT_TRUE(host_->waitFor([&] {
        const auto draws = host_->draws();
        return !draws.empty() && draws.back().width == 20 && draws.back().height == 40;
    }));
    // Null: the whole picture again.
    ASSERT_EQ(RyShowRect(host_->context(), nullptr), RY_OK);
    feedRange(2, 2);
    ASSERT_TRUE(host_->waitFor([&] {
        const auto draws = host_->draws();
        return !draws.empty() && draws.back().width == 320 && draws.back().height == 240;
    }));
}

TEST_F(OpenedStream, CoderChangeReopensTheStreamAndPicturesContinue) {
    const MediaSpec h264 = smallStream(RY_CODER_H264, 20);
    MediaSpec h265 = smallStream(RY_CODER_H265, 20);
    // A size unlike the first stream's, so that RyGetVideoSize can show which stream it answers
    // for.
    h265.width = 176;
    h265.height = 144;
    openWith(h264);
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 19);
    // Frames still queued in the old stream go with it; wait for them first.
    ASSERT_TRUE(host_->waitPositions(20));

    const auto &next = testStream(h265);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(host_->feed(next[i], h265, stampOf(20 + i)), RY_OK) << "frame " << i;
    ASSERT_TRUE(host_->waitPositions(40));
    // Neither attach nor play was called again, so the callbacks and the play state must outlive
    // the reopening.
    EXPECT_EQ(host_->positions(), stampsOf(0, 39));
    int32_t width = 0, height = 0;
    ASSERT_EQ(RyGetVideoSize(host_->context(), &width, &height), RY_OK);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);

    // And back to H.264.
    const auto &first = testStream(h264);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(host_->feed(first[i], h264, stampOf(40 + i)), RY_OK) << "frame " << i;
    ASSERT_TRUE(host_->waitPositions(50));
    EXPECT_EQ(host_->positions(), stampsOf(0, 49));
}

TEST_P(EveryCoder, CorruptFrameIsAnsweredWithNeedKeyFrameAndPicturesResumeAtTheNextKey) {
    openWith(smallStream(GetParam()));
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 2);
    ASSERT_TRUE(host_->waitPositions(3));

    // The stamp 7777 belongs to no frame and must not appear among the positions.
    ASSERT_EQ(host_->feed(corruptFrame(GetParam()), 7777),
              RY_OK);  // queued: found out when decoded
    // Without this wait frame 3 could be queued before the damage is found, and would then be
    // answered with RY_OK.
    ASSERT_TRUE(host_->waitMessage(kHostKeyFrameNeeded));
    const auto &frames = testStream(spec_);
    EXPECT_EQ(host_->feed(frames[3], stampOf(3)), RY_E_NEED_KEY_FRAME);
    // The display now drops everything up to the next key frame itself.
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(host_->feed(frames[i], stampOf(i)), kDropped) << i;
    feedRange(10, 14);
    // Three pictures from before the damage and five from key frame 10 on.
    ASSERT_TRUE(host_->waitPositions(8));
    std::vector<uint32_t> expected = stampsOf(0, 2);
    for (uint32_t s : stampsOf(10, 14))
        expected.push_back(s);
    EXPECT_EQ(host_->positions(), expected);
}

TEST_F(OpenedStream, ResetDropsFramesUntilTheNextKeyFrame) {
    openWith(smallStream(RY_CODER_H265));
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 4);
    // All five must be shown before the reset; otherwise the expected list would depend on how
    // many were still queued.
    ASSERT_TRUE(host_->waitPositions(5));
    // Unlike after corrupt data, the very first frame that follows is already dropped by the
    // display, with no answer from the engine in between.
    ASSERT_EQ(host_->control(kReset), RY_OK);
    const auto &frames = testStream(spec_);
    for (int i = 5; i < 10; ++i)
        EXPECT_EQ(host_->feed(frames[i], stampOf(i)), kDropped) << i;
    feedRange(10, 19);
    ASSERT_TRUE(host_->waitPositions(15));
    std::vector<uint32_t> expected = stampsOf(0, 4);
    for (uint32_t s : stampsOf(10, 19))
        expected.push_back(s);
    EXPECT_EQ(host_->positions(), expected);
}

TEST_F(OpenedStream, PauseHoldsPicturesStepShowsOneAtATimeAndResumePlaysTheRest) {
    openWith(smallStream(RY_CODER_H264));
    ASSERT_EQ(host_->play(RY_PLAY_SMOOTH), RY_OK);
    // Paused before the first frame is fed, so that no picture can slip through.
    ASSERT_EQ(host_->control(kPause), RY_OK);
    // Smooth play decodes with frame threads: the newest frame's picture
    // waits for the frame after it, so one more is fed than is expected.
    feedRange(0, 8);
    EXPECT_TRUE(host_->staysAt(0, std::chrono::milliseconds(300)));
    for (size_t step = 1; step <= 3; ++step) {
        ASSERT_EQ(host_->control(kStep), RY_OK);
        ASSERT_TRUE(host_->waitPositions(step));
        EXPECT_TRUE(host_->staysAt(step, std::chrono::milliseconds(300)));
    }
    EXPECT_EQ(host_->positions(), stampsOf(0, 2));
    ASSERT_EQ(host_->control(kResume), RY_OK);
    // The ninth, which the decoder holds, comes once no further frame does.
    ASSERT_TRUE(host_->waitPositions(9));
    // The ninth draw must be in before the draws are counted below, or it could pass for the one
    // the refresh makes.
    ASSERT_TRUE(host_->waitFor([&] { return host_->draws().size() >= 9; }));
    EXPECT_EQ(host_->positions(), stampsOf(0, 8));
    // A refresh presents the last picture again: a draw, no new position.
    const size_t draws = host_->draws().size();
    ASSERT_EQ(RyRefreshWindow(host_->context()), RY_OK);
    ASSERT_TRUE(host_->waitFor([&] { return host_->draws().size() > draws; }));
    EXPECT_EQ(host_->positionCount(), 9u);
}

TEST_F(OpenedStream, SpeedTextsSetThePresentationRate) {
    openWith(smallStream(RY_CODER_H264));
    // "3/1" and the empty text must be accepted too, not just the powers of two.
    for (const char *text :
         {"1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1", "3/1", ""}) {
        EXPECT_EQ(host_->control(kSpeed, text), RY_OK) << text;
    }
    // At 1/16 of 25 fps a picture stays 640 ms: the second cannot follow the
    // first within 300 ms (a slower machine only waits longer).
    ASSERT_EQ(host_->control(kSpeed, "1/16"), RY_OK);
    ASSERT_EQ(host_->play(RY_PLAY_SMOOTH), RY_OK);
    feedRange(0, 2);
    ASSERT_TRUE(host_->waitPositions(1));
    EXPECT_TRUE(host_->staysAt(1, std::chrono::milliseconds(300)));
    ASSERT_EQ(host_->control(kSpeed, "16/1"), RY_OK);
    feedRange(3, 10);  // one more: see the pause test
    ASSERT_TRUE(host_->waitPositions(10));
    // Eleven frames were fed, and the last picture may or may not have come by now, so only the
    // first ten are compared.
    EXPECT_EQ(firstOf(host_->positions(), 10), stampsOf(0, 9));
}

TEST_F(OpenedStream, ClosedContextRefusesEveryCallAndNoCallbackFollowsTheClose) {
    openWith(smallStream(RY_CODER_H264));
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(0, 9);  // some may still be queued when the close comes
    ASSERT_TRUE(host_->waitPositions(1));
    ASSERT_EQ(host_->close(), 1);
    // Counted after the close has returned; from here on the number must not grow.
    const size_t seen = host_->callbacks();

    CodecContext *context = host_->context();
    EXPECT_EQ(context->object, nullptr);
    const auto &frames = testStream(spec_);
    const FrameHeader header = frameHeader(frames[0], spec_, 1);
    // The arguments are filled in as for an open stream, so the -1 answers come from the closed
    // context.
    PlayRecord record{};
    PlayerCtrlCommand command{};
    command.command = kPause;
    int32_t width = 0, height = 0;
    const char *path = "/tmp/never-written.png";
    EXPECT_EQ(RyInputData(context, &header), -1);
    EXPECT_EQ(RyStartPlay(context, &record), -1);
    EXPECT_EQ(RyStopPlay(context, 0), -1);
    EXPECT_EQ(RyGetVideoSize(context, &width, &height), -1);
    EXPECT_EQ(RyPlayerCtrl(context, &command), -1);
    EXPECT_EQ(RySnapshot(context, reinterpret_cast<intptr_t>(path), 0), -1);
    EXPECT_EQ(RyRefreshWindow(context), -1);
    // Called directly, because HostStream::close would answer -1 itself without reaching the
    // export.
    EXPECT_EQ(RyCloseCodecObject(context), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The condition never holds, so this just lets 200 ms pass for a late callback to show itself.
    EXPECT_FALSE(host_->waitFor([&] { return false; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(host_->callbacks(), seen);

    // The same record opens a new stream that plays from its first key frame.
    ASSERT_EQ(host_->open(), 1);
    ASSERT_TRUE(host_->attach());
    ASSERT_EQ(host_->play(), RY_OK);
    feedRange(20, 24);
    // The recorder still holds positions from the first stream, so a count would prove nothing.
    // Stamp 24 was not fed to that stream.
    ASSERT_TRUE(host_->waitFor([&] {
        const auto stamps = host_->positions();
        return !stamps.empty() && stamps.back() == stampOf(24);
    }));
}

TEST(ManyStreams, SixteenStreamsFedFromSixteenThreadsEachGetTheirOwnPictures) {
    constexpr int kStreams = 16;
    constexpr int kFrames = 30;
    MediaSpec specs[2] = {smallStream(RY_CODER_H264, kFrames), smallStream(RY_CODER_H265, kFrames)};
    for (MediaSpec &spec : specs) {
        spec.width = 176;
        spec.height = 144;
        testStream(spec);  // encode before the threads start
    }
    std::vector<std::unique_ptr<HostStream>> hosts;
    // Even streams are H.264 and odd ones H.265. The list is complete before a thread starts, so
    // the threads can index it without a lock.
    for (int s = 0; s < kStreams; ++s)
        hosts.push_back(std::make_unique<HostStream>(specs[s % 2]));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kStreams; ++s) {
        threads.emplace_back([&, s] {
            HostStream &host = *hosts[s];
            const MediaSpec &spec = specs[s % 2];
            if (host.open() != 1 || !host.attach() || host.play() != RY_OK) {
                ++failures;
                return;
            }
            const auto &frames = testStream(spec);
            for (int i = 0; i < kFrames; ++i) {
                // Each stream's own timestamps, so crossed pictures would show.
                const uint32_t stamp =
                    static_cast<uint32_t>(s) * 100000u + static_cast<uint32_t>(i);
                int32_t status;
                // A busy answer is not a failure: the same frame is offered again after 5 ms,
                // since skipping it would leave a gap in the positions.
                while ((status = host.feed(frames[i], stamp)) == RY_E_BUSY)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (status != RY_OK)
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Stops here if a thread failed, as the waits below would otherwise run for up to a minute per
    // stream.
    ASSERT_EQ(failures.load(), 0);
    for (int s = 0; s < kStreams; ++s) {
        SCOPED_TRACE(s);
        HostStream &host = *hosts[s];
        ASSERT_TRUE(host.waitFor([&] { return host.positionCount() >= kFrames; },
                                 std::chrono::seconds(60)));
        std::vector<uint32_t> expected;
        // Stream 3, frame 7 has the stamp 300007.
        for (int i = 0; i < kFrames; ++i)
            expected.push_back(static_cast<uint32_t>(s) * 100000u + static_cast<uint32_t>(i));
        EXPECT_EQ(host.positions(), expected);
    }
    // Closing from many threads at once as well.
    threads.clear();
    // The joined threads were cleared first, because joining them a second time would throw. The
    // failure count is still zero from the check above.
    for (int s = 0; s < kStreams; ++s)
        threads.emplace_back([&, s] {
            if (hosts[s]->close() != 1)
                ++failures;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// gtest needs a distinct name for each value, so a further coder would need its own name here.
INSTANTIATE_TEST_SUITE_P(Coders, EveryCoder, ::testing::Values(RY_CODER_H264, RY_CODER_H265),
                         [](const auto &param) { return param.param == 96 ? "H264" : "H265"; });

}  // namespace
}  // namespace rytest
