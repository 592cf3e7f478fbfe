// Recording a playing port through RY_StartRecord / RY_StopRecord: every
// container, both coders, with and without B-frames, audio by the table of
// RYDisplay.h.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "RecordFixture.h"

namespace recordt {
namespace {

using vizt::OpenPort;

const char *const kExtensions[] = {".ts", ".mkv", ".mp4"};

// The parameters are the coder, the number of B-frames and the file extension, in the order in
// which the test unpacks them.
class PortRecord : public ::testing::TestWithParam<std::tuple<int, int, const char *>> {};

// Started in the middle of a group of pictures, the file starts at the key
// frame before and holds every frame fed after it, until the stop.
TEST_P(PortRecord, HoldsEveryFrameFromTheKeyFrameBeforeTheStart) {
    const auto [coder, bframes, extension] = GetParam();
    const TimedStream stream =
        timedStream(rytest::encoderDefaults(coder, 320, 240, 40, 10, bframes));
    rytest::TempDir dir;
    const std::string path = dir.file(std::string("record") + extension);
    OpenPort open(static_cast<uint16_t>(coder), {.play = true});
    ASSERT_EQ(open.status, RY_OK);
    for (size_t i = 0; i < stream.units.size(); ++i) {
        // Units 0 to 14 are already fed when recording starts, so the file can begin at an earlier
        // key frame only if the port kept those units. Waiting for the message ensures that
        // recording has been reported as started before unit 15 goes in.
        if (i == 15) {
            const RecordParams params = recordParams(path);
            ASSERT_EQ(RY_StartRecord(open.port, &params, 0), RY_OK);
            EXPECT_TRUE(open.probe.waitMessage(RY_MSG_RECORD_STARTED));
        }
        ASSERT_EQ(
            feedFrame(open.port, stream.units[i], stream.pts[i], static_cast<uint16_t>(coder)),
            RY_OK);
    }
    ASSERT_EQ(RY_StopRecord(open.port), RY_OK);
    EXPECT_TRUE(open.probe.waitMessage(RY_MSG_RECORD_FINISHED));
    // Finds the nearest key frame by walking back from the unit at which recording started. With
    // key frames at 0, 10, 20 and 30 it stops at 10, and a stream of 40 units must then leave 30
    // frames in the file. The walk needs a key frame at or before unit 15, as the unsigned index
    // would wrap below zero.
    size_t first = 15;
    while (!stream.units[first].keyFrame) {
        --first;
    }
    // Fails if unit 15 is itself a key frame, because the start would then not be in the middle of
    // a group.
    ASSERT_LT(first, 15u);
    // The picture count checked afterwards allows for as many missing pictures as there are
    // B-frames, since the decoder may still hold those for reordering: 40 units with 2 B-frames
    // require 38.
    expectFrames(readBack(path), stream, first, stream.units.size() - first);
    // The port played on: every frame was decoded.
    EXPECT_TRUE(open.probe.waitPictures(stream.units.size() - static_cast<size_t>(bframes)));
}

// Two coders, two B-frame settings and three extensions give 12 cases.
INSTANTIATE_TEST_SUITE_P(CodersAndContainers, PortRecord,
                         ::testing::Combine(::testing::Values(96, 150), ::testing::Values(0, 2),
                                            ::testing::ValuesIn(kExtensions)));

// The coder is used both to open the port and to label each audio packet, so the two agree.
struct AudioCase {
    uint16_t audioCoder;
    const char *extension;
    const char *expected;  // the codec the file holds
};

class PortRecordAudio : public ::testing::TestWithParam<AudioCase> {};

// Audio in the file as the table says, covering the recorded time.
TEST_P(PortRecordAudio, AudioGoesInAsTheTableSays) {
    const AudioCase c = GetParam();
    const TimedStream stream = timedStream(rytest::encoderDefaults(96, 320, 240, 50, 10, 0));
    const auto aac = aacFrames();
    ASSERT_FALSE(aac.empty());
    rytest::TempDir dir;
    const std::string path = dir.file(std::string("sound") + c.extension);
    OpenPort open(96, {.audioCoder = c.audioCoder, .play = true});
    ASSERT_EQ(open.status, RY_OK);
    const RecordParams params = recordParams(path);
    ASSERT_EQ(RY_StartRecord(open.port, &params, 0), RY_OK);
    size_t audioFed = 0;
    // Audio starts at the first video timestamp, which puts both on one clock.
    uint32_t audioTime = stream.pts[0];
    for (size_t i = 0; i < stream.units.size(); ++i) {
        ASSERT_EQ(feedFrame(open.port, stream.units[i], stream.pts[i], 96), RY_OK);
        const uint32_t videoTime = stream.pts[i] + 40;
        // Feeds audio until it reaches the end of the current video frame, taken as 40 ms long.
        // The 20 ms packets go in two per video frame. AAC packets advance 128 ms, so after the
        // first one the next goes in with the fourth video frame, when 160 exceeds 128.
        while (audioTime < videoTime) {
            MediaInfo info{};
            info.MediaType = RY_MEDIA_AUDIO;
            info.audioCoder = c.audioCoder;
            info.wordA = audioTime;
            if (c.audioCoder == RY_AUDIO_CODER_AAC) {
                // Starts over when the prepared frames run out; the check that the list is not
                // empty keeps the modulo from dividing by zero.
                const auto &frame = aac[audioFed % aac.size()];
                ASSERT_EQ(RY_InputData(open.port, frame.data(), int32_t(frame.size()), &info),
                          RY_OK);
                audioTime += 128;
            } else {
                const auto frame = soundFrame(c.audioCoder, int(audioFed));
                ASSERT_EQ(RY_InputData(open.port, frame.data(), int32_t(frame.size()), &info),
                          RY_OK);
                audioTime += 20;
            }
            ++audioFed;
        }
    }
    ASSERT_EQ(RY_StopRecord(open.port), RY_OK);
    const ReadBack file = readBack(path);
    // Recording began before the first unit was fed, so all 50 must be in the file, starting with
    // unit 0.
    expectFrames(file, stream, 0, 50);
    EXPECT_EQ(file.audioCodec, c.expected);
    EXPECT_GT(file.audioPackets, 5u);
    // Audio and video on one timeline: the audio spans the video's 2 s.
    EXPECT_NEAR(double(file.audioFirstMs - file.video[0].ptsMs), 0.0, 200.0);
    // Fifty frames of 40 ms make 2000 ms. The last AAC packet starts at 15 * 128 = 1920 ms, so the
    // tolerance has to cover the length of a packet as well as any shift from conversion.
    EXPECT_NEAR(double(file.audioLastMs - file.video[0].ptsMs), 2000.0, 300.0);
    EXPECT_EQ(open.probe.messages(RY_MSG_RECORD_AUDIO_LOST), 0u);
}

// PCM is expected unchanged in .mkv but as AAC in .ts, so the result depends on the container as
// well as the input coder.
INSTANTIATE_TEST_SUITE_P(Table, PortRecordAudio,
                         ::testing::Values(AudioCase{RY_AUDIO_CODER_G711A, ".ts", "aac"},
                                           AudioCase{RY_AUDIO_CODER_G711A, ".mkv", "aac"},
                                           AudioCase{RY_AUDIO_CODER_G711A, ".mp4", "aac"},
                                           AudioCase{RY_AUDIO_CODER_AAC, ".ts", "aac"},
                                           AudioCase{RY_AUDIO_CODER_AAC, ".mkv", "aac"},
                                           AudioCase{RY_AUDIO_CODER_AAC, ".mp4", "aac"},
                                           AudioCase{RY_AUDIO_CODER_G711U, ".mp4", "aac"},
                                           AudioCase{RY_AUDIO_CODER_G726, ".mkv", "aac"},
                                           AudioCase{RY_AUDIO_CODER_PCM, ".mkv", "pcm_s16le"},
                                           AudioCase{RY_AUDIO_CODER_PCM, ".ts", "aac"}));

}  // namespace
}  // namespace recordt
