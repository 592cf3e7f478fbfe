// A record file's audio track through the exports (objectType 1, RyOpenSound,
// RyStartPlay) on SDL's disk driver: its sound plays with its pictures, from
// the file's timestamps; it is silent while paused and at 2/1; a file
// without audio plays as before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>

#include "HostStream.h"
#include "SoundHost.h"

namespace rytest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kFramesPerMs = RY_SOUND_RATE / 1000;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's slowdown makes the disk driver's pace too uneven to place a
// sample by its index; the plain build checks 40 ms.
constexpr double kOffsetBoundMs = 300.0;
constexpr int kSettleMs = 900;  // from a resume to the sound, slowed down as much
#else
constexpr double kOffsetBoundMs = 40.0;
constexpr int kSettleMs = 300;
#endif
constexpr int kToneFloor = 3000;  // the tone is at half scale; the fade-in passes this within 2 ms

struct SoundFile {
    const char *name;
    const char *suffix;
    const char *audio;  // ffmpeg audio options; null: no audio track
};

// 3 s at 25 pictures a second: black, then white from 1.0 s (`toneFrom`
// seconds); the sound silent, then a 1 kHz tone from then.
std::string makeFile(const DiskAudio &disk, const SoundFile &file, double toneFrom = 1.0,
                     double seconds = 3.0) {
    const std::string path = disk.file(std::string("f") + file.suffix);
    std::ostringstream cmd;
    cmd << "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=160x120:r=25:d=" << seconds
        << ",format=yuv420p,geq=lum='if(gte(T," << toneFrom << "),235,16)':cb=128:cr=128\"";
    if (file.audio != nullptr) {
        cmd << " -f lavfi -i \"aevalsrc='if(gte(t," << toneFrom
            << "),0.5*sin(2*PI*1000*t),0)':s=8000:d=" << seconds << "\"";
    }
    cmd << " -c:v libx264 -preset ultrafast -g 25 -bf 0";
    if (file.audio != nullptr)
        cmd << " " << file.audio;
    cmd << " \"" << path << "\"";
    if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(path)) {
        throw std::runtime_error("ffmpeg failed: " + cmd.str());
    }
    return path;
}

// Device frames written so far.
size_t deviceFrames(const DiskAudio &disk) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(disk.output(), error);
    return error ? 0 : static_cast<size_t>(bytes) / (sizeof(int16_t) * RY_SOUND_CHANNELS);
}

long firstLoudFrame(const std::vector<int16_t> &sound, size_t from = 0) {
    for (size_t i = from * RY_SOUND_CHANNELS; i < sound.size(); ++i)
        if (std::abs(sound[i]) > kToneFloor)
            return static_cast<long>(i / RY_SOUND_CHANNELS);
    return -1;
}

size_t loudIn(const std::vector<int16_t> &sound, size_t from, size_t to) {
    to = std::min(to, sound.size() / RY_SOUND_CHANNELS);
    if (from >= to)
        return 0;
    const std::vector<int16_t> part(sound.begin() + static_cast<long>(from * RY_SOUND_CHANNELS),
                                    sound.begin() + static_cast<long>(to * RY_SOUND_CHANNELS));
    return loudFrames(part, RY_SOUND_CHANNELS);
}

class FileLipSync : public ::testing::TestWithParam<SoundFile> {};

// The tone's onset in the device stream and the white picture's position
// callback, both on the steady clock: a device frame's time is the device's
// opening plus its index at the rate the device actually ran.
TEST_P(FileLipSync, ToneStartsWithTheWhitePicture) {
    DiskAudio disk;
    const std::string path = makeFile(disk, GetParam());
    FileHost host(path);
    std::mutex mutex;
    Clock::time_point white{};
    host.inPositionCallback = [&](uint32_t position) {
        std::lock_guard<std::mutex> lock(mutex);
        if (position >= 1000 && white == Clock::time_point{})
            white = Clock::now();
    };
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    ASSERT_EQ(RyOpenSound(host.context()), RY_OK);
    const auto opened = Clock::now();
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitPositions(75));
    sleepMs(300);
    const auto closing = Clock::now();
    ASSERT_EQ(RyCloseSound(host.context()), RY_OK);
    host.close();

    const std::vector<int16_t> sound = readSamples(disk.output());
    const double deviceRate = static_cast<double>(sound.size() / RY_SOUND_CHANNELS) /
                              std::chrono::duration<double>(closing - opened).count();
    const long onset = firstLoudFrame(sound);
    ASSERT_GE(onset, 0) << "no tone in the device stream";
    ASSERT_NE(white, Clock::time_point{});
    const double onsetMs = static_cast<double>(onset) * 1000.0 / deviceRate;
    const double whiteMs = std::chrono::duration<double, std::milli>(white - opened).count();
    const double offsetMs = onsetMs - whiteMs;
    RecordProperty("offset_ms", std::to_string(offsetMs));
    std::printf("%s: sound %.1f ms after the picture (device at %.0f Hz)\n", GetParam().name,
                offsetMs, deviceRate);
    EXPECT_LT(std::abs(offsetMs), kOffsetBoundMs);
    // The tone plays on for most of its 2 s.
    EXPECT_GT(loudIn(sound, static_cast<size_t>(onset), sound.size()), 1.6 * RY_SOUND_RATE);
}

INSTANTIATE_TEST_SUITE_P(Containers, FileLipSync,
                         ::testing::Values(SoundFile{"MkvAlaw", ".mkv", "-c:a pcm_alaw"},
                                           SoundFile{"MkvMulaw", ".mkv", "-c:a pcm_mulaw"},
                                           SoundFile{"Mp4Aac", ".mp4", "-c:a aac -b:a 32k"}),
                         [](const ::testing::TestParamInfo<SoundFile> &param) {
                             return std::string(param.param.name);
                         });

// A buffer reset before the tone (the file goes on from a key frame read
// ahead), then a stop and a second play from the
// beginning: both onsets keep to their white pictures.
TEST(FileSoundControl, ResetAndPlayAgainKeepTheSync) {
    DiskAudio disk;
    const std::string path =
        makeFile(disk, SoundFile{"MkvAlaw", ".mkv", "-c:a pcm_alaw"}, 4.0, 5.0);
    FileHost host(path);
    std::mutex mutex;
    std::vector<Clock::time_point> whites;
    uint32_t last = 0;
    host.inPositionCallback = [&](uint32_t position) {
        std::lock_guard<std::mutex> lock(mutex);
        if (position >= 4000 && (last < 4000 || whites.empty()))
            whites.push_back(Clock::now());
        last = position;
    };
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    ASSERT_EQ(RyOpenSound(host.context()), RY_OK);
    const auto opened = Clock::now();
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitPositions(8));
    ASSERT_EQ(host.control(RY_CTRL_RESET_BUFFER), 0);
    // The pictures wait out the jump to the key frame at their own pace.
    EXPECT_TRUE(host.waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !whites.empty();
    }));
    size_t held = host.positionCount();
    while (!host.staysAt(held, std::chrono::milliseconds(300)))
        held = host.positionCount();
    const size_t secondFrom = deviceFrames(disk);
    ASSERT_EQ(RyStopPlay(host.context(), 0), 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        last = 0;
    }
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return whites.size() >= 2;
    }));
    sleepMs(1300);
    const auto closing = Clock::now();
    ASSERT_EQ(RyCloseSound(host.context()), RY_OK);
    host.close();

    const std::vector<int16_t> sound = readSamples(disk.output());
    const double deviceRate = static_cast<double>(sound.size() / RY_SOUND_CHANNELS) /
                              std::chrono::duration<double>(closing - opened).count();
    const long onsets[2] = {firstLoudFrame(sound), firstLoudFrame(sound, secondFrom)};
    ASSERT_EQ(whites.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_GE(onsets[i], 0) << "no tone in play " << i + 1;
        const double onsetMs = static_cast<double>(onsets[i]) * 1000.0 / deviceRate;
        const double whiteMs =
            std::chrono::duration<double, std::milli>(whites[static_cast<size_t>(i)] - opened)
                .count();
        std::printf("play %d: sound %.1f ms after the picture\n", i + 1, onsetMs - whiteMs);
        EXPECT_LT(std::abs(onsetMs - whiteMs), kOffsetBoundMs) << "play " << i + 1;
    }
    EXPECT_LT(static_cast<size_t>(onsets[0]), secondFrom);
}

// The tone from the start: paused, then at 2/1, the device stream is silent;
// back at 1/1 playing, it is heard again.
TEST(FileSoundControl, SilentWhilePausedAndAtDoubleSpeed) {
    DiskAudio disk;
    const std::string path =
        makeFile(disk, SoundFile{"MkvAlaw", ".mkv", "-c:a pcm_alaw"}, 0.0, 8.0);
    FileHost host(path);
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    ASSERT_EQ(RyOpenSound(host.context()), RY_OK);
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitPositions(15));
    const size_t heardFrom = deviceFrames(disk);
    sleepMs(400);
    const size_t heardTo = deviceFrames(disk);
    ASSERT_EQ(host.control(RY_CTRL_PAUSE), 0);
    sleepMs(150);  // what the device took before the pause
    const size_t pausedFrom = deviceFrames(disk);
    sleepMs(500);
    const size_t pausedTo = deviceFrames(disk);
    ASSERT_EQ(host.control(RY_CTRL_RESUME), 0);
    sleepMs(kSettleMs);
    const size_t resumedFrom = deviceFrames(disk);
    sleepMs(300);
    const size_t resumedTo = deviceFrames(disk);
    ASSERT_EQ(host.control(RY_CTRL_SET_SPEED, "2/1"), 0);
    sleepMs(150);
    const size_t fastFrom = deviceFrames(disk);
    sleepMs(500);
    const size_t fastTo = deviceFrames(disk);
    ASSERT_EQ(host.control(RY_CTRL_SET_SPEED, "1/1"), 0);
    sleepMs(kSettleMs);
    const size_t backFrom = deviceFrames(disk);
    sleepMs(300);
    const size_t backTo = deviceFrames(disk);
    ASSERT_EQ(RyCloseSound(host.context()), RY_OK);
    host.close();

    const std::vector<int16_t> sound = readSamples(disk.output());
    const size_t margin = 20 * kFramesPerMs;  // a period either side of a mark
    EXPECT_GT(loudIn(sound, heardFrom + margin, heardTo - margin), (heardTo - heardFrom) / 2);
    EXPECT_EQ(loudIn(sound, pausedFrom + margin, pausedTo), 0u);
    EXPECT_GT(loudIn(sound, resumedFrom + margin, resumedTo - margin),
              (resumedTo - resumedFrom) / 2);
    EXPECT_EQ(loudIn(sound, fastFrom + margin, fastTo), 0u);
    EXPECT_GT(loudIn(sound, backFrom + margin, backTo - margin), (backTo - backFrom) / 2);
}

// With sound open, a file without an audio track plays every picture and
// the device stream stays silent.
TEST(FileSoundControl, FileWithoutAudioPlaysAsBefore) {
    DiskAudio disk;
    const std::string path = makeFile(disk, SoundFile{"Mp4", ".mp4", nullptr}, 1.0, 1.2);
    FileHost host(path);
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    ASSERT_EQ(RyOpenSound(host.context()), RY_OK);
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitPositions(30));
    EXPECT_TRUE(host.staysAt(30, std::chrono::milliseconds(300)));
    ASSERT_EQ(RyCloseSound(host.context()), RY_OK);
    host.close();
    EXPECT_EQ(loudFrames(readSamples(disk.output()), RY_SOUND_CHANNELS, kToneFloor), 0u);
}

}  // namespace
}  // namespace rytest
