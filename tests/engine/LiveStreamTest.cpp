// The live stream path of the engine through its C calls, on streams made
// by the ffmpeg command.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PortProbe.h"

namespace vizt {
namespace {

// Gives each frame its own timestamp, 40 ms apart, so that a picture can be traced back to its
// frame: frame 0 has 100000, frame 10 has 100400, frame 24 has 100960.
uint32_t timestampOf(size_t frame) { return 100000u + static_cast<uint32_t>(frame) * 40u; }

// The parameters are the coder number (96 for H.264, 150 for H.265) and the number of B-frames.
class DecodePath : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Every picture as libavcodec alone makes it, in its output order (which
// B-frames make differ from the feeding order), each with the timestamp of
// the frame that carried it.
TEST_P(DecodePath, EveryFrameDecodedInOrderWithItsTimestampAndPixels) {
    const MediaSpec spec =
        encoderDefaults(std::get<0>(GetParam()), 320, 240, 30, 10, std::get<1>(GetParam()));
    const auto &stream = testStream(spec);
    ASSERT_EQ(stream.size(), 30u);
    const auto direct = decodeDirectly(stream, spec.coder);
    ASSERT_EQ(direct.hashes.size(), 30u);

    OpenPort open(static_cast<uint16_t>(spec.coder), {.hashPictures = true});
    ASSERT_EQ(open.status, RY_OK);
    ASSERT_NE(open.port, 0u);
    PortProbe &probe = open.probe;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(RY_GetPictureSize(open.port, &width, &height), RY_E_NO_PICTURE);
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    for (size_t i = 0; i < stream.size(); ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), static_cast<uint16_t>(spec.coder)),
                  RY_OK)
            << i;
    }
    // The pictures that B-frames reorder come once the feed pauses.
    ASSERT_TRUE(probe.waitPictures(stream.size()));
    const auto pictures = probe.decoded();
    ASSERT_EQ(pictures.size(), stream.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t unit = direct.units[i];
        EXPECT_EQ(pictures[i].timestamp, static_cast<intptr_t>(timestampOf(unit)));
        EXPECT_EQ(pictures[i].infoTimestamp, timestampOf(unit));
        EXPECT_EQ(pictures[i].number, static_cast<intptr_t>(i + 1));
        EXPECT_EQ(pictures[i].width, 320);
        EXPECT_EQ(pictures[i].height, 240);
        EXPECT_EQ(pictures[i].record.format, RY_PICTURE_YUV420P);
        EXPECT_EQ(pictures[i].record.colorSpace, RY_COLOR_BT601);  // none signalled, 240 lines
        EXPECT_EQ(pictures[i].record.planeCount, 3);
        EXPECT_GE(pictures[i].size, 320 * 240 * 3 / 2);  // with the decoder's row padding
        EXPECT_EQ(pictures[i].hash, direct.hashes[i]);
        EXPECT_EQ(pictures[i].info.keyFrame, stream[unit].keyFrame ? 1 : 0);
    }
    ASSERT_EQ(RY_GetPictureSize(open.port, &width, &height), RY_OK);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(RY_GetPictureSize(open.port, nullptr, &height), RY_E_BAD_ARGUMENT);
    ASSERT_TRUE(probe.waitMessage(RY_MSG_FIRST_PICTURE));
    EXPECT_EQ(probe.messages(RY_MSG_FIRST_PICTURE), 1u);
    // One draw per presented picture, the picture's size in 32-bit pixels.
    ASSERT_TRUE(probe.waitFor([&] { return probe.draws() >= stream.size(); }));
    const auto drawn = probe.drawn().front();
    EXPECT_EQ(drawn.first, static_cast<intptr_t>(open.port));
    EXPECT_EQ(drawn.picture.width, 320);
    EXPECT_EQ(drawn.picture.height, 240);
    EXPECT_GE(drawn.picture.stride, 320 * 4);
    EXPECT_EQ(drawn.picture.format, RY_PIXELS_BGRX);
}

// Two coders times two B-frame counts make four tests: H264, H264WithBFrames, H265 and
// H265WithBFrames. gtest needs these names to be unique and takes no spaces or dashes in them.
INSTANTIATE_TEST_SUITE_P(Coders, DecodePath,
                         ::testing::Combine(::testing::Values(96, 150), ::testing::Values(0, 2)),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param) == 96 ? "H264" : "H265") +
                                    (std::get<1>(param.param) == 0 ? "" : "WithBFrames");
                         });

TEST(LiveStream, FramesFedBeforePlayKeepTheLastGroupOfPictures) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 40, 10));
    OpenPort open(96);
    PortProbe &probe = open.probe;
    for (size_t i = 0; i < 25; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i)), RY_OK);
    }
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_TRUE(probe.waitPictures(5));
    auto pictures = probe.decoded();
    EXPECT_EQ(pictures.front().timestamp, static_cast<intptr_t>(timestampOf(20)));
    EXPECT_EQ(pictures.back().timestamp, static_cast<intptr_t>(timestampOf(24)));

    // After a stop frames are kept again from the newest key frame on, and
    // a new play shows the last picture at once (a draw without a decode).
    ASSERT_EQ(RY_Stop(open.port), RY_OK);
    for (size_t i = 25; i < 35; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i)), RY_OK);
    }
    const size_t draws = probe.draws();
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    EXPECT_TRUE(probe.waitFor([&] { return probe.draws() > draws; }));
    ASSERT_TRUE(probe.waitPictures(10));
    pictures = probe.decoded();
    EXPECT_EQ(pictures[5].timestamp, static_cast<intptr_t>(timestampOf(30)));
    EXPECT_EQ(pictures[9].timestamp, static_cast<intptr_t>(timestampOf(34)));
}

// The parameter is the coder number.
class KeyFrameWait : public ::testing::TestWithParam<int> {};

// After open and after a reset only a key frame is taken, and the pictures
// from it on are exactly those of a fresh decoder (H.265 would show broken
// ones if the engine fed it frames after its flush).
TEST_P(KeyFrameWait, AfterOpenAndAfterResetPicturesStartAtAKeyFrame) {
    const MediaSpec spec = encoderDefaults(GetParam(), 320, 240, 30, 10);
    const auto &stream = testStream(spec);
    const auto direct = decodeDirectly(stream, spec.coder);
    const auto coder = static_cast<uint16_t>(spec.coder);
    OpenPort open(coder, {.hashPictures = true});
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    EXPECT_EQ(feed(open.port, stream[1], 1, coder), RY_E_NEED_KEY_FRAME);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), coder), RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(5));

    ASSERT_EQ(RY_ResetVideoBuffer(open.port), RY_OK);
    EXPECT_EQ(feed(open.port, stream[5], 5, coder), RY_E_NEED_KEY_FRAME);
    for (size_t i = 10; i < 13; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), coder), RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(8));
    const auto pictures = probe.decoded();
    for (size_t i = 0; i < 8; ++i) {
        const size_t unit = i < 5 ? i : i + 5;
        EXPECT_EQ(pictures[i].timestamp, static_cast<intptr_t>(timestampOf(unit))) << i;
        EXPECT_EQ(pictures[i].hash, direct.hashes[unit]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Coders, KeyFrameWait, ::testing::Values(96, 150),
                         [](const auto &param) { return param.param == 96 ? "H264" : "H265"; });

TEST(LiveStream, ModeChangeRestartsTheDecoderAtTheNextKeyFrame) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    OpenPort open(96);
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_EQ(RY_Pause(open.port, 1), RY_OK);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i)), RY_OK);
    }
    ASSERT_EQ(RY_OneByOne(open.port), RY_OK);
    ASSERT_TRUE(probe.waitPictures(1));
    // Playing again, in another mode, ends the pause.
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_BUFFERED), RY_OK);
    EXPECT_EQ(feed(open.port, stream[5], timestampOf(5)), RY_E_NEED_KEY_FRAME);
    for (size_t i = 10; i < 20; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i)), RY_OK);
    }
    // Frame threads hold the last pictures back; the first of the new
    // decoder is the key frame's.
    ASSERT_TRUE(probe.waitFor([&] {
        const auto pictures = probe.decoded();
        for (const auto &picture : pictures) {
            if (picture.timestamp == static_cast<intptr_t>(timestampOf(10))) {
                return true;
            }
        }
        return false;
    }));
    for (const auto &picture : probe.decoded()) {
        EXPECT_TRUE(picture.timestamp < static_cast<intptr_t>(timestampOf(5)) ||
                    picture.timestamp >= static_cast<intptr_t>(timestampOf(10)))
            << picture.timestamp;
    }
}

// Noise is a slice that makes no sense from its header on; Truncated is a real frame that starts
// well and breaks off.
enum class Damage { Noise, Truncated };

class CorruptData : public ::testing::TestWithParam<std::tuple<int, Damage>> {};

TEST_P(CorruptData, AsksForAKeyFrameAndPicturesResumeAtTheNext) {
    const MediaSpec spec = encoderDefaults(std::get<0>(GetParam()), 320, 240, 30, 10);
    const auto &stream = testStream(spec);
    const auto coder = static_cast<uint16_t>(spec.coder);
    OpenPort open(coder);
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), coder), RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(3));
    MediaFrame broken;
    if (std::get<1>(GetParam()) == Damage::Noise) {
        // A slice whose header and data are noise.
        broken.data = {0, 0, 0, 1};
        if (coder == 150) {
            broken.data.insert(broken.data.end(), {0x02, 0x01});  // TRAIL_R
        } else {
            broken.data.push_back(0x41);  // non-IDR slice
        }
        for (int i = 0; i < 200; ++i) {
            broken.data.push_back(static_cast<uint8_t>(0xff - i));
        }
    } else {
        // The next frame with its second half lost.
        broken.data.assign(
            stream[3].data.begin(),
            stream[3].data.begin() + static_cast<std::ptrdiff_t>(stream[3].data.size() / 2));
    }
    ASSERT_EQ(feed(open.port, broken, 7777, coder), RY_OK);
    ASSERT_TRUE(probe.waitMessage(RY_MSG_KEY_FRAME_NEEDED));
    EXPECT_EQ(feed(open.port, stream[4], timestampOf(4), coder), RY_E_NEED_KEY_FRAME);
    for (size_t i = 10; i < 12; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i), coder), RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(5));
    EXPECT_EQ(probe.decoded()[3].timestamp, static_cast<intptr_t>(timestampOf(10)));
}

INSTANTIATE_TEST_SUITE_P(Coders, CorruptData,
                         ::testing::Combine(::testing::Values(96, 150),
                                            ::testing::Values(Damage::Noise, Damage::Truncated)),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param) == 96 ? "H264" : "H265") +
                                    (std::get<1>(param.param) == Damage::Noise ? "Noise"
                                                                               : "Truncated");
                         });

TEST(LiveStream, UnknownCoderOpensButRefusesVideoFrames) {
    OpenPort open(77);
    ASSERT_EQ(open.status, RY_OK);
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    EXPECT_EQ(feed(open.port, stream[0], 1, 77), RY_E_UNSUPPORTED_CODER);
    EXPECT_EQ(feed(open.port, stream[1], 2, 77), RY_E_UNSUPPORTED_CODER);
    MediaInfo audio{};
    audio.MediaType = RY_MEDIA_AUDIO;
    const uint8_t sound[8] = {};
    EXPECT_EQ(RY_InputData(open.port, sound, 8, &audio), RY_OK);
    ASSERT_TRUE(probe.waitMessage(RY_MSG_UNSUPPORTED_CODER));
    EXPECT_EQ(probe.messages(RY_MSG_UNSUPPORTED_CODER), 1u);
}

TEST(LiveStream, BadInputIsRefused) {
    OpenPort open(96);
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    const MediaInfo info = frameInfo(stream[0], 0);
    EXPECT_EQ(RY_InputData(open.port, nullptr, 10, &info), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_InputData(open.port, stream[0].data.data(), 0, &info), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_InputData(open.port, stream[0].data.data(), -5, &info), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_InputData(open.port, stream[0].data.data(), 10, nullptr), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_SetStreamInfo(open.port, nullptr), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_Play2(open.port, 0, 3), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_Play2(open.port, 0, -1), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_Play2(open.port, 0x7ffffff0, 0), RY_E_NO_DISPLAY);  // no such window
    EXPECT_EQ(RY_Pause(open.port, 2), RY_E_BAD_ARGUMENT);
    for (int32_t step : {-5, 5, 100}) {
        EXPECT_EQ(RY_SetSpeed(open.port, step), RY_E_BAD_ARGUMENT) << step;
    }
    for (int32_t step = -4; step <= 4; ++step) {
        EXPECT_EQ(RY_SetSpeed(open.port, step), RY_OK) << step;
    }
    EXPECT_EQ(RY_Refresh(open.port), RY_E_NO_PICTURE);
    EXPECT_EQ(RY_Snapshot(open.port, 0, 0), RY_E_BAD_ARGUMENT);
    const char *path = "/tmp/never-written.png";
    EXPECT_EQ(RY_Snapshot(open.port, reinterpret_cast<intptr_t>(path), 0), RY_E_NO_PICTURE);
    uint32_t port = 0;
    EXPECT_EQ(RY_OpenStream(nullptr, &port), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_OpenStream(&info, nullptr), RY_E_BAD_ARGUMENT);
}

TEST(LiveStream, ShowRectCropsTheDrawnPicture) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    OpenPort open(96);
    PortProbe &probe = open.probe;
    const int32_t invalid[][4] = {{-1, 0, 10, 10}, {10, 10, 10, 20}, {0, 20, 10, 5}};
    for (const auto &rect : invalid) {
        EXPECT_EQ(RY_ShowRect(open.port, rect), RY_E_BAD_ARGUMENT);
    }
    const int32_t rect[4] = {16, 8, 176, 128};
    ASSERT_EQ(RY_ShowRect(open.port, rect), RY_OK);
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_EQ(feed(open.port, stream[0], 1), RY_OK);
    ASSERT_TRUE(probe.waitFor([&] { return probe.draws() >= 1; }));
    EXPECT_EQ(probe.drawn()[0].picture.width, 160);
    EXPECT_EQ(probe.drawn()[0].picture.height, 120);

    // Null: the whole picture again, shown at once on the last picture; a
    // refresh draws again without a decode.
    ASSERT_EQ(RY_ShowRect(open.port, nullptr), RY_OK);
    ASSERT_TRUE(probe.waitFor([&] { return probe.draws() >= 2; }));
    EXPECT_EQ(probe.drawn()[1].picture.width, 320);
    ASSERT_EQ(RY_Refresh(open.port), RY_OK);
    ASSERT_TRUE(probe.waitFor([&] { return probe.draws() >= 3; }));
    EXPECT_EQ(probe.pictures(), 1u);
}

// The scaler's vector loops write whole blocks of pixels: every part size,
// and pictures whose width is no multiple of 16, must stay inside the draw
// surface and be drawn at the part's size, and panoramas and snapshots of
// such pictures come out whole. The scaler is no instrumented code: a write
// past the surface shows under valgrind (the test's valgrind run).
TEST(LiveStream, EveryPartSizeIsDrawnInsideItsSurface) {
    struct Part {
        int32_t rect[4];
        int32_t width, height;  // what the draw callback gets
    };
    struct Case {
        int width, height;  // the stream's pictures
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {320,
         240,
         {
             {{0, 0, 300, 200}, 300, 200},    // width no multiple of 16
             {{1, 1, 302, 201}, 302, 201},    // odd height, corner moved to even
             {{6, 4, 297, 239}, 291, 235},    // odd both ways
             {{100, 100, 102, 102}, 2, 2},    // the least part
             {{16, 8, 17, 9}, 320, 240},      // one pixel: too small, the whole picture
             {{2, 0, 320, 240}, 318, 240},    // all but a column
             {{0, 0, 320, 240}, 320, 240},    // all of it
             {{310, 230, 999, 999}, 10, 10},  // clipped at the corner
         }},
        {330, 186, {{{0, 0, 0, 0}, 330, 186}, {{3, 5, 250, 185}, 248, 181}}},
    };
    const TempDir tempDir;
    const std::string dir = tempDir.path();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto &stream = testStream(encoderDefaults(96, c.width, c.height, 10, 10));
        OpenPort open(96);
        PortProbe &probe = open.probe;
        ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
        for (size_t i = 0; i < stream.size(); ++i) {
            ASSERT_EQ(feed(open.port, stream[i], timestampOf(i)), RY_OK);
        }
        ASSERT_TRUE(probe.waitFor([&] { return probe.draws() >= stream.size(); }));
        for (const Part &part : c.parts) {
            SCOPED_TRACE(std::to_string(part.rect[0]) + "," + std::to_string(part.rect[1]) + "," +
                         std::to_string(part.rect[2]) + "," + std::to_string(part.rect[3]));
            const size_t before = probe.draws();
            const bool whole = part.rect[2] == 0;
            ASSERT_EQ(RY_ShowRect(open.port, whole ? nullptr : part.rect), RY_OK);
            ASSERT_TRUE(probe.waitFor([&] { return probe.draws() > before; }));
            const RyDrawPicture drawn = probe.drawn().back().picture;
            EXPECT_EQ(drawn.width, part.width);
            EXPECT_EQ(drawn.height, part.height);
            EXPECT_GE(drawn.stride, part.width * 4);
            EXPECT_EQ(drawn.pictureWidth, part.width);
            EXPECT_EQ(drawn.pictureHeight, part.height);
        }
        // A panorama at its headless size (twice as wide, half as high),
        // its snapshot the dewarped picture.
        const size_t before = probe.draws();
        ASSERT_EQ(RY_SetWindowMode(open.port, RY_FISHEYE_PANORAMA | RY_FISHEYE_SNAPSHOT_VIEW),
                  RY_OK);
        ASSERT_TRUE(probe.waitFor([&] { return probe.draws() > before; }));
        EXPECT_EQ(probe.drawn().back().picture.width, c.width * 2);
        EXPECT_EQ(probe.drawn().back().picture.height, c.height / 2);
        for (const char *extension : {"png", "jpg", "bmp"}) {
            const std::string path = dir + "/" + std::to_string(c.width) + "." + extension;
            EXPECT_EQ(RY_Snapshot(open.port, reinterpret_cast<intptr_t>(path.c_str()), 0), RY_OK)
                << extension;
            std::FILE *file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr) << path;
            std::fseek(file, 0, SEEK_END);
            EXPECT_GT(std::ftell(file), 100) << path;
            std::fclose(file);
            std::remove(path.c_str());
        }
    }
    std::remove(dir.c_str());
}

TEST(LiveStream, PauseHoldsAndEachStepPresentsExactlyOnePicture) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    OpenPort open(96);
    PortProbe &probe = open.probe;
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_EQ(RY_Pause(open.port, 1), RY_OK);
    for (size_t i = 0; i < 8; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], timestampOf(i)), RY_OK);
    }
    for (size_t step = 1; step <= 3; ++step) {
        ASSERT_EQ(RY_OneByOne(open.port), RY_OK);
        ASSERT_TRUE(probe.waitPictures(step));
        // Nothing more comes while paused.
        EXPECT_FALSE(
            probe.waitFor([&] { return probe.pictures() > step; }, std::chrono::milliseconds(300)));
    }
    EXPECT_EQ(probe.decoded()[2].timestamp, static_cast<intptr_t>(timestampOf(2)));
    ASSERT_EQ(RY_SetSpeed(open.port, 4), RY_OK);
    ASSERT_EQ(RY_Pause(open.port, 0), RY_OK);
    ASSERT_TRUE(probe.waitPictures(8));
    EXPECT_EQ(probe.decoded()[7].timestamp, static_cast<intptr_t>(timestampOf(7)));
}

TEST(LiveStream, SmoothModePacesByTimestampsAndSpeed) {
    const auto &stream = testStream(encoderDefaults(96, 320, 240, 30, 10));
    OpenPort open(96);
    PortProbe &probe = open.probe;
    MediaInfo rate{};
    rate.frameRate = 25;  // declared; the timestamps say 10 fps
    ASSERT_EQ(RY_SetStreamInfo(open.port, &rate), RY_OK);
    ASSERT_EQ(RY_SetSpeed(open.port, -2), RY_OK);  // a quarter: 400 ms a picture
    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_SMOOTH), RY_OK);
    // The frame threads of this mode keep the last frame's picture back.
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(feed(open.port, stream[i], static_cast<uint32_t>(5000 + i * 100)), RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(3));
    const auto pictures = probe.decoded();
    // Each picture is due a whole interval after the one before, counted
    // from the due times: a stall on a loaded machine only makes pictures
    // later (and the next one may then follow at once to catch up), so the
    // sure bound is on the time since the first picture.
    for (size_t i = 1; i < 3; ++i) {
        const auto least =
            std::chrono::milliseconds(400) * static_cast<int>(i) - std::chrono::milliseconds(100);
        EXPECT_GE(pictures[i].arrival - pictures[0].arrival, least) << i;
    }
}

TEST(LiveStream, FullQueueAnswersBusyAndLosesNothing) {
    const MediaSpec spec = encoderDefaults(96, 64, 64, RY_QUEUE_MAX_FRAMES + 20, 1000);
    const auto &stream = testStream(spec);
    ASSERT_EQ(stream.size(), static_cast<size_t>(RY_QUEUE_MAX_FRAMES + 20));
    OpenPort open(96);
    PortProbe &probe = open.probe;
    // Not playing: nothing is taken from the queue.
    size_t accepted = 0;
    while (accepted < stream.size() &&
           feed(open.port, stream[accepted], timestampOf(accepted)) == RY_OK) {
        ++accepted;
    }
    ASSERT_EQ(accepted, static_cast<size_t>(RY_QUEUE_MAX_FRAMES));
    EXPECT_EQ(feed(open.port, stream[accepted], timestampOf(accepted)), RY_E_BUSY);
    ASSERT_TRUE(probe.waitMessage(RY_MSG_INPUT_OVERFLOW));
    EXPECT_EQ(probe.messages(RY_MSG_INPUT_OVERFLOW), 1u);

    ASSERT_EQ(RY_Play2(open.port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    ASSERT_TRUE(probe.waitPictures(accepted));
    for (size_t i = accepted; i < stream.size(); ++i) {
        int32_t status = RY_E_BUSY;
        ASSERT_TRUE(probe.waitFor([&] {
            status = feed(open.port, stream[i], timestampOf(i));
            return status != RY_E_BUSY;
        }));
        ASSERT_EQ(status, RY_OK);
    }
    ASSERT_TRUE(probe.waitPictures(stream.size()));
    const auto pictures = probe.decoded();
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_EQ(pictures[i].timestamp, static_cast<intptr_t>(timestampOf(i))) << i;
    }
}

}  // namespace
}  // namespace vizt
