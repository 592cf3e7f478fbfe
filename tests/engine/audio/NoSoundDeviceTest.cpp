// A machine where SDL finds no sound driver: sound and talk open with a
// status of their own, and the video plays on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "HostStream.h"
#include "VEDAVizozu.h"

namespace rytest {
namespace {

TEST(NoSoundDevice, SoundAndTalkRefuseAndVideoPlaysOn) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // before anything starts SDL here
    MediaSpec spec;
    spec.frames = 20;
    HostStream stream(spec);
    ASSERT_EQ(stream.open(), 1);
    ASSERT_TRUE(stream.attach());
    ASSERT_EQ(stream.play(), 0);
    EXPECT_EQ(RyOpenSound(stream.context()), RY_E_NO_SOUND_DEVICE);
    EXPECT_EQ(RyOpenSound(stream.context()), RY_E_NO_SOUND_DEVICE);  // tried again, same answer
    const std::vector<MediaFrame> &frames = testStream(spec);
    const uint8_t audio[320] = {0xd5};
    FrameHeader sound;
    std::memset(&sound, 0, sizeof sound);
    sound.frameKind = 1;
    sound.data = audio;
    sound.dataLength = sizeof audio;
    for (const MediaFrame &frame : frames) {
        ASSERT_EQ(stream.feed(frame, timestampOf(spec, frame.index)), 0);
        EXPECT_EQ(RyInputData(stream.context(), &sound), 0);
    }
    EXPECT_TRUE(stream.waitPositions(frames.size() - 2));
    EXPECT_EQ(RyCloseSound(stream.context()), 0);

    CodecContext talk;
    std::memset(&talk, 0, sizeof talk);
    TalkParams params;
    std::memset(&params, 0, sizeof params);
    EXPECT_EQ(RyOpenTalk(&talk, &params), -1);
    uint32_t capture = 0;
    CaptureParams capture0;
    std::memset(&capture0, 0, sizeof capture0);
    EXPECT_EQ(RY_OpenCaptureSound2(&capture, &capture0), RY_E_NO_SOUND_DEVICE);
    EXPECT_EQ(capture, 0u);
}

}  // namespace
}  // namespace rytest
