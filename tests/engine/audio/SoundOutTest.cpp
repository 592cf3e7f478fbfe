// Sound out through the exports on SDL's disk driver: what a port plays
// reaches the device stream as libavcodec decodes it, and follows the
// port's pause, speed, reset and close.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "SoundHost.h"
#include "VEDAVizozuDefs.h"

namespace rytest {
namespace {

constexpr int kFramesPerMs = RY_SOUND_RATE / 1000;
constexpr int kFadeFrames = 2 * kFramesPerMs;  // the fade at each start and end of sound
constexpr int kTolerance = 2;                  // 16-bit steps, outside the fades

const char *const kChirp = "0.5*sin(2*PI*(300*t+150*t*t))";

struct CoderCase {
    const char *name;
    int coder;
};

class PlayedSound : public ::testing::TestWithParam<CoderCase> {};

// Whether `sound` holds the reference's frames [from, from + count) at
// `offset` frames from where the reference has them.
bool matchesAt(const std::vector<int16_t> &sound, const std::vector<int16_t> &reference,
               long offset, size_t from, size_t count) {
    if (offset + static_cast<long>(from) < 0)
        return false;
    const size_t at = (static_cast<size_t>(offset + static_cast<long>(from))) * RY_SOUND_CHANNELS;
    const size_t n = count * RY_SOUND_CHANNELS;
    if (at + n > sound.size() || (from + count) * RY_SOUND_CHANNELS > reference.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::abs(sound[at + i] - reference[from * RY_SOUND_CHANNELS + i]) > kTolerance)
            return false;
    return true;
}

// The device stream holds the reference decode of the whole clip, sample for
// sample, in order and without a gap, once the jitter buffer started. A
// device that runs slow (SDL's disk driver on a loaded machine) makes the
// buffer grow past its bound: then, only then, a drop forward is allowed.
TEST_P(PlayedSound, MatchesTheReferenceDecode) {
    DiskAudio disk;
    const AudioClip clip = makeClip(GetParam().coder, kChirp, 3.0);
    ASSERT_GT(clip.frames.size(), 20u);
    SoundStream stream(GetParam().coder);
    ASSERT_TRUE(stream.open());
    ASSERT_EQ(stream.openSound(), RY_OK);
    const auto opened = std::chrono::steady_clock::now();
    std::vector<int32_t> statuses;
    stream.play(clip, 0, clip.frames.size(), &statuses);
    sleepMs(clip.frameDurationMs + 400);
    const auto closing = std::chrono::steady_clock::now();
    ASSERT_EQ(stream.closeSound(), RY_OK);
    for (int32_t status : statuses)
        ASSERT_EQ(status, RY_OK);

    const std::vector<int16_t> sound = readSamples(disk.output());
    const std::vector<int16_t> reference = referenceSound(clip);
    const double deviceRate = static_cast<double>(sound.size() / RY_SOUND_CHANNELS) /
                              std::chrono::duration<double>(closing - opened).count();
    // AAC starts with its encoder's delay, near silence: align on sound.
    size_t loud = 0;
    while (loud < reference.size() && std::abs(reference[loud]) < 1000)
        ++loud;
    const size_t from = loud / RY_SOUND_CHANNELS + 10 * kFramesPerMs;
    long offset = findReference(sound, reference, from, kTolerance);
    ASSERT_GE(offset, 0) << "the clip's sound is not in the device stream";
    // Frame by frame up to the end, less the few samples the resampler keeps.
    const size_t end = reference.size() / RY_SOUND_CHANNELS - 20 * kFramesPerMs;
    size_t drops = 0, firstDropMs = 0;
    for (size_t at = from; at < end;) {
        if (matchesAt(sound, reference, offset, at, 1)) {
            ++at;
            continue;
        }
        // A drop only ever skips sound: past its crossfade the stream goes on
        // with sound later in the clip.
        const long past = static_cast<long>(at) + offset + kFadeFrames + 4;
        size_t next = at + 1;
        while (next < end && !matchesAt(sound, reference, past - static_cast<long>(next), next, 64))
            ++next;
        ASSERT_LT(next, end) << "sound at " << at / kFramesPerMs
                             << " ms of the clip is not in order";
        ASSERT_LE(next - at, static_cast<size_t>(RY_SOUND_MAX_MS * kFramesPerMs));
        if (drops++ == 0)
            firstDropMs = at / kFramesPerMs;
        offset = past - static_cast<long>(next);
        at = next + 64;
    }
    if (drops > 0) {
        // 1.5 % slower than the clock: in 3 s the buffer gains 45 ms more than its start.
        EXPECT_LT(deviceRate, RY_SOUND_RATE * 0.985)
            << drops << " drops, the first at " << firstDropMs << " ms, on a device at "
            << deviceRate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Coders, PlayedSound,
                         ::testing::Values(CoderCase{"G711A", RY_AUDIO_CODER_G711A},
                                           CoderCase{"G711U", RY_AUDIO_CODER_G711U},
                                           CoderCase{"AAC", RY_AUDIO_CODER_AAC},
                                           CoderCase{"G726", RY_AUDIO_CODER_G726},
                                           CoderCase{"PCM", RY_AUDIO_CODER_PCM}),
                         [](const auto &param) { return std::string(param.param.name); });

double loudSeconds(const std::vector<int16_t> &sound) {
    return static_cast<double>(loudFrames(sound, RY_SOUND_CHANNELS)) / RY_SOUND_RATE;
}

// 0.6 s each: heard, paused, heard, at 2/1, stepped: only the two heard
// parts reach the device.
TEST(SoundControl, PauseSpeedAndStepSilenceTheSound) {
    DiskAudio disk;
    const AudioClip clip = makeClip(RY_AUDIO_CODER_G711A, "0.5*sin(2*PI*440*t)", 3.2);
    SoundStream stream(RY_AUDIO_CODER_G711A);
    ASSERT_TRUE(stream.open());
    ASSERT_EQ(stream.openSound(), RY_OK);
    const size_t part = 15;  // 0.6 s
    stream.play(clip, 0, part);
    ASSERT_EQ(stream.control(RY_CTRL_PAUSE), 0);
    stream.play(clip, part, 2 * part);
    ASSERT_EQ(stream.control(RY_CTRL_RESUME), 0);
    stream.play(clip, 2 * part, 3 * part);
    ASSERT_EQ(stream.control(RY_CTRL_SET_SPEED, "2/1"), 0);
    stream.play(clip, 3 * part, 4 * part);
    ASSERT_EQ(stream.control(RY_CTRL_SET_SPEED, "1/1"), 0);
    ASSERT_EQ(stream.control(RY_CTRL_STEP), 0);
    stream.play(clip, 4 * part, 5 * part);
    sleepMs(300);
    ASSERT_EQ(stream.closeSound(), RY_OK);
    const double heard = loudSeconds(readSamples(disk.output()));
    // Each heard part loses what was queued when it was silenced.
    EXPECT_GT(heard, 0.8);
    EXPECT_LT(heard, 1.4);
}

TEST(SoundControl, ResetDropsTheQueuedSound) {
    DiskAudio disk;
    const AudioClip clip = makeClip(RY_AUDIO_CODER_G711A, "0.5*sin(2*PI*440*t)", 1.6);
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "no reset");
        const std::string path = disk.file(reset ? "reset.raw" : "kept.raw");
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        SoundStream stream(RY_AUDIO_CODER_G711A);
        ASSERT_TRUE(stream.open());
        ASSERT_EQ(stream.openSound(), RY_OK);
        for (size_t i = 0; i < clip.frames.size(); ++i)
            ASSERT_EQ(stream.feed(clip.frames[i], clip.frameMs[i]), 0);
        if (reset) {
            ASSERT_EQ(stream.control(RY_CTRL_RESET_BUFFER), 0);
            // The display now waits for a video key frame; sound need not.
            EXPECT_EQ(stream.feed(clip.frames[0], 5000), RY_OK);
        }
        sleepMs(1800);
        ASSERT_EQ(stream.closeSound(), RY_OK);
        const double heard = loudSeconds(readSamples(path));
        if (reset) {
            EXPECT_LT(heard, 0.1);
        } else {
            EXPECT_GT(heard, 0.9);  // at least the second before the drift bound drops the rest
        }
    }
}

// The longest run of silent frames in the sound.
size_t longestSilence(const std::vector<int16_t> &sound, size_t from, size_t to) {
    size_t longest = 0, run = 0;
    for (size_t n = from; n < to; ++n) {
        run = std::abs(sound[n * RY_SOUND_CHANNELS]) <= 64 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Frames missing from the input (a jump in their timestamps) play as
// silence; a feed that stalls lets the buffer run dry, which fades instead
// of clicking.
TEST(SoundControl, InputGapsPlayAsSilenceAndUnderrunsDoNotClick) {
    DiskAudio disk;
    const AudioClip clip = makeClip(RY_AUDIO_CODER_G711A, "0.5*sin(2*PI*440*t)", 3.0);
    SoundStream stream(RY_AUDIO_CODER_G711A);
    ASSERT_TRUE(stream.open());
    ASSERT_EQ(stream.openSound(), RY_OK);
    stream.play(clip, 0, 20);
    // Frames 20 to 24 never come: 200 ms missing, the next ones on time.
    sleepMs(200);
    stream.play(clip, 25, 45);
    // The feed stalls for 300 ms, then goes on where it was.
    sleepMs(300);
    stream.play(clip, 45, 65);
    sleepMs(300);
    ASSERT_EQ(stream.closeSound(), RY_OK);
    const std::vector<int16_t> sound = readSamples(disk.output());
    const size_t frames = sound.size() / RY_SOUND_CHANNELS;
    size_t first = 0;
    while (first < frames && std::abs(sound[first * RY_SOUND_CHANNELS]) <= 64)
        ++first;
    ASSERT_LT(first, frames);
    // The missing 200 ms, 800 ms into the sound: the buffer runs dry and
    // starts again RY_SOUND_START_MS after the next frame, about where the
    // missing frames would have ended. On a device that runs slow the buffer
    // still holds sound then: the gap is queued as silence, which a drop for
    // the drift may shorten.
    const size_t gap = longestSilence(sound, first, first + 1400 * kFramesPerMs);
    EXPECT_GT(gap, 40u * kFramesPerMs);
    EXPECT_LT(gap, 270u * kFramesPerMs);
    // A 440 Hz tone at half scale moves at most 2 pi 440 / 48000 * 16384 per
    // sample; a step from sound to silence would be far more.
    int largestStep = 0;
    for (size_t n = 1; n < frames; ++n)
        largestStep = std::max(largestStep, std::abs(sound[n * RY_SOUND_CHANNELS] -
                                                     sound[(n - 1) * RY_SOUND_CHANNELS]));
    EXPECT_LT(largestStep, 1100);
}

// Closing the last sound closes the device (its file stops growing); frames
// fed then are taken and dropped; opening again opens a device again.
TEST(SoundControl, CloseStopsTheDeviceAndOpenStartsItAgain) {
    DiskAudio disk;
    const AudioClip clip = makeClip(RY_AUDIO_CODER_G711U, "0.5*sin(2*PI*440*t)", 1.0);
    SoundStream stream(RY_AUDIO_CODER_G711U);
    ASSERT_TRUE(stream.open());
    EXPECT_EQ(stream.closeSound(), RY_OK);  // nothing open: fine
    ASSERT_EQ(stream.openSound(), RY_OK);
    EXPECT_EQ(stream.openSound(), RY_OK);  // already open: fine
    stream.play(clip, 0, 10);
    ASSERT_EQ(stream.closeSound(), RY_OK);
    const auto size = std::filesystem::file_size(disk.output());
    for (size_t i = 10; i < clip.frames.size(); ++i)
        EXPECT_EQ(stream.feed(clip.frames[i], clip.frameMs[i]), 0);
    sleepMs(200);
    EXPECT_EQ(std::filesystem::file_size(disk.output()), size);
    EXPECT_GT(loudSeconds(readSamples(disk.output())), 0.2);

    setenv("SDL_DISKAUDIOFILE", disk.file("again.raw").c_str(), 1);
    ASSERT_EQ(stream.openSound(), RY_OK);
    stream.play(clip, 0, 10);
    sleepMs(200);
    stream.close();  // closing the stream closes its sound
    EXPECT_GT(loudSeconds(readSamples(disk.file("again.raw"))), 0.2);
}

double goertzel(const std::vector<int16_t> &sound, size_t from, size_t frames, double hz) {
    const double w = 2 * M_PI * hz / RY_SOUND_RATE;
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s = sound[(from + i) * RY_SOUND_CHANNELS] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(frames);
}

// Two ports with sound open play into the one device stream at once.
TEST(SoundMix, TwoPortsAreHeardTogether) {
    DiskAudio disk;
    const AudioClip low = makeClip(RY_AUDIO_CODER_PCM, "0.3*sin(2*PI*440*t)", 1.5);
    const AudioClip high = makeClip(RY_AUDIO_CODER_G711A, "0.3*sin(2*PI*1000*t)", 1.5);
    SoundStream first(RY_AUDIO_CODER_PCM), second(RY_AUDIO_CODER_G711A);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    ASSERT_EQ(first.openSound(), RY_OK);
    ASSERT_EQ(second.openSound(), RY_OK);
    std::thread other([&] { second.play(high, 0, high.frames.size()); });
    first.play(low, 0, low.frames.size());
    other.join();
    sleepMs(200);
    first.close();
    second.close();
    const std::vector<int16_t> sound = readSamples(disk.output());
    // The middle of the loud part: both tones, and little else.
    size_t start = 0;
    while (start * RY_SOUND_CHANNELS < sound.size() &&
           std::abs(sound[start * RY_SOUND_CHANNELS]) < 500)
        ++start;
    const size_t from = start + 300 * kFramesPerMs, frames = 500 * kFramesPerMs;
    ASSERT_LE((from + frames) * RY_SOUND_CHANNELS, sound.size());
    const double at440 = goertzel(sound, from, frames, 440),
                 at1000 = goertzel(sound, from, frames, 1000);
    const double elsewhere = goertzel(sound, from, frames, 700);
    EXPECT_GT(at440, 2000);
    EXPECT_GT(at1000, 2000);
    EXPECT_LT(elsewhere, 200);
}

TEST(SoundInput, BadAudioFramesGetTheirStatusAndSoundGoesOn) {
    DiskAudio disk;
    const AudioClip clip = makeClip(RY_AUDIO_CODER_AAC, "0.5*sin(2*PI*440*t)", 1.0);
    SoundStream stream(RY_AUDIO_CODER_AAC);
    ASSERT_TRUE(stream.open());
    // Before sound is open: taken unread, and no device opens.
    const uint8_t garbage[64] = {1, 2, 3};
    EXPECT_EQ(stream.feed(garbage, sizeof garbage, 0), RY_OK);
    EXPECT_EQ(stream.feed(clip.frames[0], 0), RY_OK);
    EXPECT_FALSE(std::filesystem::exists(disk.output()));
    EXPECT_EQ(stream.feed(garbage, 0, 0), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(stream.feed(nullptr, 10, 0), RY_E_BAD_ARGUMENT);

    ASSERT_EQ(stream.openSound(), RY_OK);
    EXPECT_EQ(stream.feed(garbage, 0, 0), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(stream.feed(garbage, sizeof garbage, 0), RY_E_AUDIO_CORRUPT);
    std::vector<uint8_t> damaged = clip.frames[1];  // a good header, a payload of noise
    for (size_t i = 7; i < damaged.size(); ++i)
        damaged[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(stream.feed(damaged, 0), RY_E_AUDIO_CORRUPT);
    std::vector<int32_t> statuses;
    stream.play(clip, 0, clip.frames.size(), &statuses);
    for (int32_t status : statuses)
        EXPECT_EQ(status, RY_OK);
    sleepMs(400);
    ASSERT_EQ(stream.closeSound(), RY_OK);
    EXPECT_GT(loudSeconds(readSamples(disk.output())), 0.6);
}

// Starting SDL's audio leaves the host's signals alone: Ctrl-C still ends
// a host that never set a handler.
TEST(SoundDevice, OpeningSoundKeepsTheHostsSignals) {
    DiskAudio disk;
    struct sigaction before = {}, after = {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
    SoundStream stream(RY_AUDIO_CODER_G711A);
    ASSERT_TRUE(stream.open());
    ASSERT_EQ(stream.openSound(), RY_OK);
    ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(SoundInput, UnknownCoderIsRefusedWithOneMessage) {
    DiskAudio disk;
    SoundStream stream(9);
    ASSERT_TRUE(stream.open());
    const uint8_t frame[320] = {0x55};
    EXPECT_EQ(stream.feed(frame, sizeof frame, 0), RY_OK);  // sound closed: unread
    ASSERT_EQ(stream.openSound(), RY_OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stream.feed(frame, sizeof frame, 40u * i), RY_E_UNSUPPORTED_AUDIO_CODER);
    for (int i = 0; i < 100 && stream.messages(RY_MSG_UNSUPPORTED_AUDIO_CODER) == 0; ++i)
        sleepMs(20);
    sleepMs(100);
    EXPECT_EQ(stream.messages(RY_MSG_UNSUPPORTED_AUDIO_CODER), 1u);
}

// A device that cannot be written any more: a message, and frames go on
// being taken.
TEST(SoundDevice, LostDeviceSendsAMessage) {
    DiskAudio disk;
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    const AudioClip clip = makeClip(RY_AUDIO_CODER_G711A, "0.5*sin(2*PI*440*t)", 3.0);
    SoundStream stream(RY_AUDIO_CODER_G711A);
    ASSERT_TRUE(stream.open());
    ASSERT_EQ(stream.openSound(), RY_OK);
    for (size_t i = 0; i < clip.frames.size() && stream.messages(RY_MSG_SOUND_DEVICE_LOST) == 0;
         ++i) {
        EXPECT_EQ(stream.feed(clip.frames[i], clip.frameMs[i]), RY_OK);
        sleepMs(40);
    }
    sleepMs(100);
    EXPECT_EQ(stream.messages(RY_MSG_SOUND_DEVICE_LOST), 1u);
    EXPECT_EQ(stream.feed(clip.frames[0], 5000), RY_OK);
    EXPECT_EQ(stream.closeSound(), RY_OK);
}

}  // namespace
}  // namespace rytest
