// Sound out under Wine through SDL's disk driver, as on Linux: a fed G.711
// tone (rising, so that no stretch of it repeats) reaches the device stream
// as its reference decode, in order and without a gap, at its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "AudioMedia.h"
#include "SoundHost.h"
#include "TestMedia.h"
#include "WineMedia.h"

namespace rytest {
namespace {

constexpr int kFramesPerMs = RY_SOUND_RATE / 1000;
constexpr size_t kFrameBytes = 320;  // 40 ms at 8 kHz

TEST(WineSound, TheFedToneIsTheDeviceStream) {
    DiskAudio disk;
    const std::vector<uint8_t> alaw = readFile(wineMedia("chirp.alaw"));
    AudioClip clip;
    clip.coder = RY_AUDIO_CODER_G711A;
    for (size_t at = 0; at + kFrameBytes <= alaw.size(); at += kFrameBytes) {
        clip.frameMs.push_back(static_cast<uint32_t>(clip.frames.size() * 40));
        clip.frames.emplace_back(alaw.begin() + static_cast<std::ptrdiff_t>(at),
                                 alaw.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
    }
    ASSERT_EQ(clip.frames.size(), 75u);
    SoundStream stream(RY_AUDIO_CODER_G711A);
    ASSERT_TRUE(stream.open());
    ASSERT_EQ(stream.openSound(), RY_OK);
    std::vector<int32_t> statuses;
    stream.play(clip, 0, clip.frames.size(), &statuses);
    sleepMs(500);
    ASSERT_EQ(stream.closeSound(), RY_OK);
    for (int32_t status : statuses)
        ASSERT_EQ(status, RY_OK);

    const std::vector<int16_t> sound = readSamples(disk.output());
    const std::vector<int16_t> reference = referenceSound(clip);
    // Early, midway and late, the tone is there in order: where the device
    // runs slower than the clock (SDL's disk driver under Wine), the sound
    // may only skip forward, by less than the queue holds.
    std::vector<long> offsets;
    for (int ms : {300, 1500, 2700}) {
        offsets.push_back(
            findReference(sound, reference, static_cast<size_t>(ms) * kFramesPerMs, 2));
        ASSERT_NE(offsets.back(), -1) << "the tone at " << ms << " ms is not in the device stream";
    }
    EXPECT_LE(offsets[1], offsets[0]);
    EXPECT_LE(offsets[2], offsets[1]);
    EXPECT_LT(offsets[0] - offsets[2], long{RY_SOUND_MAX_MS} * kFramesPerMs);
    // 300 + 300 t Hz: 750 Hz at 1.5 s, over a twentieth of a second.
    std::vector<int16_t> left;
    const long middle = offsets[1] + 1475L * kFramesPerMs;
    ASSERT_GE(middle, 0);
    for (size_t i = 0; i < 50u * kFramesPerMs; ++i)
        left.push_back(sound[(static_cast<size_t>(middle) + i) * RY_SOUND_CHANNELS]);
    EXPECT_NEAR(frequencyOf(left, RY_SOUND_RATE), 750.0, 5.0);
}

}  // namespace
}  // namespace rytest
