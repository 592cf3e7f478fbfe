// ryplay --sound and --talk on SDL's disk driver: a file's audio frames
// reach the device stream, and the microphone's tone reaches the WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ToolRun.h"

namespace {

using hosttest::MediaFolder;
using hosttest::ParseSummary;
using hosttest::RunRyplay;

// The streams, raw device output and WAV files of these tests share this one folder, so their
// names must differ.
MediaFolder &Media() {
    static MediaFolder folder;
    return folder;
}

// 2 s of H.264 with a 440 Hz tone of the given audio encoder arguments.
std::filesystem::path WithSound(const std::string &name, const std::string &audioArgs) {
    const std::filesystem::path file = Media().path() / name;
    // A file made earlier in the run is returned without looking at audioArgs, so each name must
    // stay tied to one set of arguments.
    if (std::filesystem::exists(file))
        return file;
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=8000 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 " +
        audioArgs + " '" + file.string() + "' </dev/null >/dev/null 2>&1";
    // An empty path tells the caller that ffmpeg failed, for example because it lacks the encoder;
    // the caller then decides whether to fail or to skip.
    if (std::system(command.c_str()) != 0)
        return {};
    return file;
}

std::string ReadAll(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds of sound (either channel above a small floor) in a raw device
// stream of 48 kHz stereo 16-bit.
double LoudSeconds(const std::filesystem::path &file) {
    const std::string bytes = ReadAll(file);
    size_t loud = 0;
    // One step is a stereo frame of 4 bytes, whose first two hold the left sample; an incomplete
    // frame at the end is left out.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        int16_t left;
        // Copying the bytes avoids reading an int16_t through a char pointer, which could be
        // misaligned.
        std::memcpy(&left, bytes.data() + at, 2);
        // Samples near the tone's zero crossings fall under the floor too, so the result is
        // slightly less than the time the tone lasted.
        loud += std::abs(left) > 64 ? 1 : 0;
    }
    // There are 48000 frames to a second, so 28800 loud ones give 0.6.
    return static_cast<double>(loud) / 48000;
}

// The name becomes both the test's suffix and the raw output's file name, so it must be unique and
// hold only characters that GoogleTest allows. coderName is the text expected in the tool's sound
// line.
struct SoundCase {
    const char *name;
    const char *file;
    const char *audio;
    const char *coderName;
};

class RyplaySound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(RyplaySound, PlaysTheFilesAudioWithItsVideo) {
    const auto file = WithSound(GetParam().file, GetParam().audio);
    ASSERT_FALSE(file.empty());
    const auto out = Media().path() / (std::string(GetParam().name) + ".raw");
    // SDL's disk driver writes what would go to the sound device into the file named by
    // SDL_DISKAUDIOFILE, so the test needs no sound hardware and can measure the result.
    const auto result =
        RunRyplay({"--sound", file.string()},
                  {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out.string()}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(std::string("ryplay: sound: ") + GetParam().coderName +
                              ", RyOpenSound status 0"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("refused 0"), std::string::npos) << result.err;
    const auto summary = ParseSummary(result.err);
    ASSERT_TRUE(summary);
    // The video must be fed in full beside the audio: 2 s at 25 fps is 50 frames.
    EXPECT_EQ(summary->fed, 50u);
    // Of 2 s: the tool feeds audio between video frames, which a slow build
    // (the thread sanitizer) holds up, and each underrun costs a restart.
    EXPECT_GT(LoudSeconds(out), 0.6);
}

// AAC appears twice because the containers store it differently: MPEG-TS normally carries an ADTS
// header on each frame, while MP4 keeps the configuration apart from bare frames.
INSTANTIATE_TEST_SUITE_P(
    Files, RyplaySound,
    ::testing::Values(
        SoundCase{"AlawMkv", "alaw.mkv", "-c:a pcm_alaw -ar 8000 -ac 1", "G.711 A-law"},
        SoundCase{"MulawMkv", "mulaw.mkv", "-c:a pcm_mulaw -ar 8000 -ac 1", "G.711 mu-law"},
        SoundCase{"AacTs", "aac.ts", "-c:a aac -b:a 32k", "AAC"},
        SoundCase{"AacMp4", "aac.mp4", "-c:a aac -b:a 32k", "AAC"}),
    [](const auto &param) { return std::string(param.param.name); });

// What the ffprobe command prints for the file with these arguments.
std::string Probe(const std::string &arguments, const std::filesystem::path &file) {
    std::string out;
    FILE *pipe = popen(("ffprobe -v error " + arguments + " '" + file.string() + "'").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

// A record object is fed the file's sound with its video: the record holds
// both, over the same time.
TEST_P(RyplaySound, RecordOnlyWritesTheSoundBesideTheVideo) {
    const auto file = WithSound(GetParam().file, GetParam().audio);
    ASSERT_FALSE(file.empty());
    const auto out = Media().path() / (std::string(GetParam().name) + "-record.mkv");
    const auto result = RunRyplay({"--sound", "--record-only", out.string(), file.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("frames refused 0"), std::string::npos) << result.err;
    EXPECT_EQ(Probe("-show_entries stream=codec_type -of csv=p=0", out), "video\naudio\n");
    // Both tracks end with the file's 2 s, the sound within an AAC frame.
    double videoEnd = 0;
    double audioEnd = 0;
    std::stringstream packets(
        Probe("-show_entries packet=codec_type,pts_time,duration_time -of csv=p=0", out));
    for (std::string line; std::getline(packets, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        double pts = 0;
        double duration = 0;
        if (std::sscanf(line.c_str() + comma + 1, "%lf,%lf", &pts, &duration) != 2)
            continue;
        double &end = line.compare(0, comma, "video") == 0 ? videoEnd : audioEnd;
        end = std::max(end, pts + duration);
    }
    EXPECT_NEAR(videoEnd, 2.0, 0.04);
    EXPECT_NEAR(audioEnd, 2.0, 0.128);
}

TEST(RyplaySoundTool, AudioItCannotFeedPlaysTheVideoAlone) {
    const auto file = WithSound("opus.mkv", "-c:a libopus");
    // Opus support is optional in ffmpeg builds, so a failed encode skips this test, where the
    // cases above would fail.
    if (file.empty())
        GTEST_SKIP() << "no Opus encoder";
    const auto result = RunRyplay({"--sound", file.string()}, {{"SDL_AUDIODRIVER", "dummy"}});
    // Audio without a coder is reported on standard error but does not change the exit status.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("--sound: no audio coder for opus"), std::string::npos) << result.err;
}

TEST(RyplaySoundTool, TalkWritesTheMicrophonesToneToAWavFile) {
    const auto in = Media().path() / "tone.raw";
    // 4 s of 8 kHz mono, twice the 2 s that the tool records, so the input does not run out at the
    // nominal length.
    std::vector<int16_t> tone(8000 * 4);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(
            std::lround(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 8000)));
    // The stream is a temporary, closed at the end of the statement, so the whole tone is on disk
    // before SDL opens it as the microphone.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(tone.data()),
               static_cast<std::streamsize>(tone.size() * 2));
    for (const char *coder : {"2", "4"}) {
        SCOPED_TRACE(coder);
        const auto wav = Media().path() / (std::string("talk") + coder + ".wav");
        const auto result =
            RunRyplay({"--talk", "2", wav.string(), "--talk-coder", coder},
                      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", in.string()}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("ryplay: talk: "), std::string::npos) << result.err;
        const std::string bytes = ReadAll(wav);
        // 44 bytes is the usual header of a PCM WAV file, and 8000 * 2 is one second of 16-bit
        // samples. A full 2 s would take 32044 bytes, which leaves room for a late start.
        ASSERT_GT(bytes.size(), 44u + 8000 * 2);  // more than a second of 8 kHz mono
        EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
        EXPECT_EQ(bytes.compare(8, 4, "WAVE"), 0);
    }
    // none.raw is never created, so the disk driver has no microphone input to open and the tool
    // must end with status 3.
    const auto missing =
        RunRyplay({"--talk", "1", (Media().path() / "x.wav").string()},
                  {{"SDL_AUDIODRIVER", "disk"},
                   {"SDL_DISKAUDIOFILEIN", (Media().path() / "none.raw").string()}});
    EXPECT_EQ(missing.status, 3) << missing.err;
}

TEST(RyplaySoundTool, BadTalkCommandLinesAreUsageErrors) {
    // In order: no arguments, no WAV path, zero seconds, an extra file, a coder number that is
    // refused, and a duration that is not a number.
    const std::vector<std::vector<std::string>> lines = {
        {"--talk"},
        {"--talk", "2"},
        {"--talk", "0", "a.wav"},
        {"--talk", "2", "a.wav", "file.h264"},
        {"--talk", "2", "a.wav", "--talk-coder", "6"},
        {"--talk", "x", "a.wav"}};
    for (const auto &line : lines) {
        const auto result = RunRyplay(line);
        EXPECT_EQ(result.status, 2) << line.size() << " " << result.err;
    }
}

}  // namespace
