// ryplay rtsp://... against the test camera on 127.0.0.1: every picture in
// order with its timestamp and the file's pixels, over TCP and UDP; the
// sound; the failures a camera has, each with its line, exit status and
// reconnect time; packet loss on UDP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "CameraTestSupport.h"

namespace {

using namespace cameratest;
using namespace std::chrono_literals;

// A camera's H.264: no B-frames, a key frame a second, G.711 sound.
std::filesystem::path H264File() {
    return Media("h264.mkv", "-c:v libx264 -bf 0 -g 25 -c:a pcm_mulaw -ar 8000 -ac 1");
}

// H.265 with B-frames (pictures shown in another order than sent) and AAC.
std::filesystem::path H265File() {
    return Media("h265.mkv",
                 "-c:v libx265 -x265-params keyint=25:bframes=2:log-level=error -c:a aac -b:a 32k");
}

// Long enough to outlast a stall or a restart.
std::filesystem::path LongFile() { return Media("long.mkv", "-c:v libx264 -bf 0 -g 25 -an", 10); }

// The test camera serving file at /name.
CameraServer::Setup Serving(const std::string &name, const std::filesystem::path &file) {
    CameraServer::Setup setup;
    setup.media = {{name, file}};
    return setup;
}

size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The seconds of the "playing again, S s after the pictures stopped" line.
std::optional<double> Outage(const std::string &err) {
    const size_t at = err.find("playing again, ");
    double seconds = 0;
    if (at == std::string::npos ||
        std::sscanf(err.c_str() + at, "playing again, %lf", &seconds) != 1)
        return std::nullopt;
    return seconds;
}

struct PictureCase {
    const char *name;
    const char *file;  // h264 or h265
    const char *transport;
};

class CameraPictures : public ::testing::TestWithParam<PictureCase> {};

// The pictures a camera shows are the file's own: the same timestamps in the
// same order, the same pixels, as ryplay shows playing the file itself.
TEST_P(CameraPictures, EveryPictureInOrderWithItsTimestampAndPixels) {
    const PictureCase &c = GetParam();
    const auto file = std::string(c.file) == "h264" ? H264File() : H265File();
    ASSERT_FALSE(file.empty());
    CameraServer server(Serving(c.file, file));
    ASSERT_TRUE(server.Listening());
    Folder folder;
    constexpr int kFrames = 70;
    const auto fromFile = RunRyplay({"--fast", "--frames", std::to_string(kFrames), "--picture-log",
                                     (folder.path() / "file.log").string(), file.string()});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const auto run =
        RunRyplay({"--transport", c.transport, "--frames", std::to_string(kFrames), "--picture-log",
                   (folder.path() / "camera.log").string(), server.Url(c.file)});
    ASSERT_EQ(run.status, 0) << run.err;
    const Pictures expected = PictureLog(folder.path() / "file.log");
    const Pictures pictures = PictureLog(folder.path() / "camera.log");
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(pictures, expected) << run.err;
    EXPECT_EQ(Count(run.err, "reconnecting"), 0u) << run.err;

    const auto latency = ParseLatency(run.err);
    ASSERT_TRUE(latency) << run.err;
    std::cout << "latency " << c.name << ": " << latency->count << " pictures, min "
              << latency->minMs << " ms, median " << latency->medianMs << " ms, p99 "
              << latency->p99Ms << " ms, max " << latency->maxMs << " ms\n";
    EXPECT_EQ(latency->count, static_cast<size_t>(kFrames));
    // Without B-frames a picture waits for nothing but its decoding; the
    // bound only catches a picture held for the next one (40 ms) or more.
    if (std::string(c.file) == "h264") {
        EXPECT_LT(latency->medianMs, 35.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraPictures,
                         ::testing::Values(PictureCase{"H264Tcp", "h264", "tcp"},
                                           PictureCase{"H264Udp", "h264", "udp"},
                                           PictureCase{"H265Tcp", "h265", "tcp"},
                                           PictureCase{"H265Udp", "h265", "udp"}),
                         [](const auto &param) { return std::string(param.param.name); });

// The left channel of a raw device stream of 48 kHz stereo 16-bit: the
// seconds above a small floor and the rate at which the loud samples cross
// zero (twice a tone's frequency).
struct Tone {
    double loudSeconds = 0;
    double frequency = 0;
};

Tone ReadTone(const std::filesystem::path &file) {
    const std::string bytes = ReadAll(file);
    size_t loud = 0, crossings = 0;
    int16_t previous = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        int16_t left;
        std::memcpy(&left, bytes.data() + at, 2);
        if (std::abs(left) > 64) {
            ++loud;
            crossings += (previous < 0) != (left < 0) ? 1 : 0;
            previous = left;
        }
    }
    Tone tone;
    tone.loudSeconds = static_cast<double>(loud) / 48000;
    tone.frequency = loud > 0 ? static_cast<double>(crossings) / 2 / tone.loudSeconds : 0;
    return tone;
}

struct SoundCase {
    const char *name;
    const char *file;
    const char *coderName;
};

class CameraSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(CameraSound, PlaysTheCamerasTone) {
    const SoundCase &c = GetParam();
    const auto file = std::string(c.file) == "h264" ? H264File() : H265File();
    ASSERT_FALSE(file.empty());
    CameraServer server(Serving(c.file, file));
    ASSERT_TRUE(server.Listening());
    Folder folder;
    const auto device = folder.path() / "device.raw";
    const auto run =
        RunRyplay({"--sound", "--frames", "70", server.Url(c.file)},
                  {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", device.string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("sound ") + c.coderName + ", RyOpenSound status 0"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("refused 0"), std::string::npos) << run.err;
    // Of 2.8 s fed; a slow build's underruns cost some.
    const Tone tone = ReadTone(device);
    EXPECT_GT(tone.loudSeconds, 0.8) << run.err;
    EXPECT_NEAR(tone.frequency, 440, 44) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraSound,
                         ::testing::Values(SoundCase{"Mulaw", "h264", "G.711 mu-law"},
                                           SoundCase{"Aac", "h265", "AAC"}),
                         [](const auto &param) { return std::string(param.param.name); });

// A port of 127.0.0.1 nothing listens on (as good as sure: just freed).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// Connection refused, a wrong path, no or wrong credentials: a line per
// failure, reconnects after 0.5 s, 1 s, ... and the failure's exit status
// once the retries are used up; no password is ever printed.
TEST(CameraFailures, EachFailureHasItsLineStatusAndBackOff) {
    const auto file = H264File();
    ASSERT_FALSE(file.empty());
    const std::string password = "pw-" + std::to_string(getpid()) + "-secret";
    const auto soundOnly = Media("sound.mkv", "-vn -c:a pcm_mulaw -ar 8000 -ac 1", 2);
    ASSERT_FALSE(soundOnly.empty());
    CameraServer::Setup setup = Serving("cam", file);
    setup.media.emplace_back("sound", soundOnly);
    setup.user = "viewer:" + password;
    CameraServer server(setup);
    ASSERT_TRUE(server.Listening());
    const int nothing = FreePort();
    ASSERT_GT(nothing, 0);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int retries;
        int status;
        const char *says;
    };
    const std::string wrong = "viewer:not-" + password;
    const Case cases[] = {
        {"refused",
         {"rtsp://127.0.0.1:" + std::to_string(nothing) + "/cam"},
         {},
         2,
         4,
         "cannot connect (refused or unreachable)"},
        {"wrong path", {server.Url("nothing")}, {}, 1, 5, "no such stream on the server (404)"},
        {"no credentials", {server.Url("secure/cam")}, {}, 1, 6, "not authorized"},
        {"no video", {server.Url("sound")}, {}, 1, 1, "no H.264 or H.265 video in the stream"},
        {"wrong password in the URL",
         {server.Url("secure/cam", wrong)},
         {},
         1,
         6,
         "not authorized"},
        {"wrong password from the environment",
         {"--user", "viewer", server.Url("secure/cam")},
         {{"RYPLAY_PASSWORD", "not-" + password}},
         1,
         6,
         "not authorized"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--retries", std::to_string(c.retries)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunRyplay(args, c.env, 30s);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(Count(run.err, c.says), static_cast<size_t>(c.retries + 1)) << run.err;
        EXPECT_EQ(Count(run.err, "; reconnecting in "), static_cast<size_t>(c.retries)) << run.err;
        EXPECT_NE(run.err.find("reconnecting in 0.5 s (retry 1 of " + std::to_string(c.retries)),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("giving up after " + std::to_string(c.retries)), std::string::npos)
            << run.err;
        // The back-offs 0.5 s, then 1 s.
        const double backOff = c.retries == 2 ? 1.5 : 0.5;
        EXPECT_GE(run.seconds, backOff - 0.05);
        EXPECT_LT(run.seconds, backOff + 10);
        EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(password), std::string::npos);
    }

    // The right credentials, from the environment or the URL (masked).
    auto run = RunRyplay({"--frames", "10", "--user", "viewer", server.Url("secure/cam")},
                         {{"RYPLAY_PASSWORD", password}}, 30s);
    EXPECT_EQ(run.status, 0) << run.err;
    run = RunRyplay({"--frames", "10", server.Url("secure/cam", "viewer:" + password)}, {}, 30s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("playing rtsp://***@127.0.0.1:"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
}

// A camera that stops sending (its process stopped) stalls after --stall-ms:
// one line, then a reconnect that plays again once it sends again.
TEST(CameraFailures, StalledStreamReconnectsAndPlaysOn) {
    const auto file = LongFile();
    ASSERT_FALSE(file.empty());
    CameraServer server(Serving("cam", file));
    ASSERT_TRUE(server.Listening());
    RyplayRun run({"--stall-ms", "500", "--frames", "100", server.Url("cam")});
    ASSERT_TRUE(run.WaitForLine("playing rtsp://"));
    std::this_thread::sleep_for(500ms);
    server.Pause();
    std::this_thread::sleep_for(1500ms);
    server.Resume();
    const auto result = run.Wait(40s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Count(result.err,
                    "the stream stalled: no packet for 0.5 s; reconnecting in 0.5 s "
                    "(retry 1 of 3)"),
              1u)
        << result.err;
    const auto outage = Outage(result.err);
    ASSERT_TRUE(outage) << result.err;
    // The stall's 0.5 s and the back-off's 0.5 s at least; the server was
    // stopped for 1.5 s.
    EXPECT_GE(*outage, 0.9);
    EXPECT_LT(*outage, 8.0);
    const auto latency = ParseLatency(result.err);
    ASSERT_TRUE(latency) << result.err;
    EXPECT_EQ(latency->count, 100u) << "every picture fed was shown";
}

// A camera that stays stopped: the stall, then reconnects that get no
// answer, until the retries are used up.
TEST(CameraFailures, StallThatLastsUsesUpTheRetries) {
    const auto file = LongFile();
    ASSERT_FALSE(file.empty());
    CameraServer server(Serving("cam", file));
    ASSERT_TRUE(server.Listening());
    RyplayRun run({"--stall-ms", "400", "--retries", "1", server.Url("cam")});
    ASSERT_TRUE(run.WaitForLine("playing rtsp://"));
    std::this_thread::sleep_for(600ms);
    server.Pause();
    const auto result = run.Wait(30s);
    server.Resume();
    EXPECT_EQ(result.status, 7) << result.err;
    EXPECT_EQ(Count(result.err, "no packet for 0.4 s; reconnecting in 0.5 s (retry 1 of 1)"), 1u)
        << result.err;
    // A connect gets at least 5 s for its first packet.
    EXPECT_NE(result.err.find("no answer and no packet for 5.0 s; giving up after 1 retry"),
              std::string::npos)
        << result.err;
    // Pictures came before the stall; the last one stays shown.
    const auto latency = ParseLatency(result.err);
    ASSERT_TRUE(latency) << result.err;
    EXPECT_GT(latency->count, 10u);
}

class CameraRestart : public ::testing::TestWithParam<const char *> {};

// The server goes away (killed) and comes back on its port a second later:
// a line, reconnects, and the pictures go on.
TEST_P(CameraRestart, ServerThatRestartsIsPlayedAgain) {
    const auto file = LongFile();
    ASSERT_FALSE(file.empty());
    CameraServer::Setup setup = Serving("cam", file);
    auto server = std::make_unique<CameraServer>(setup);
    ASSERT_TRUE(server->Listening());
    const int port = server->port();
    RyplayRun run({"--transport", GetParam(), "--frames", "100", server->Url("cam")});
    ASSERT_TRUE(run.WaitForLine("playing rtsp://"));
    std::this_thread::sleep_for(500ms);
    server.reset();
    std::this_thread::sleep_for(1000ms);
    setup.port = port;
    server = std::make_unique<CameraServer>(setup);
    ASSERT_TRUE(server->Listening());
    const auto result = run.Wait(40s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("the server ended the stream or went away; reconnecting in 0.5 s "
                              "(retry 1 of 3)"),
              std::string::npos)
        << result.err;
    const auto outage = Outage(result.err);
    ASSERT_TRUE(outage) << result.err;
    EXPECT_GE(*outage, 0.9);  // the server was away for a second
    EXPECT_LT(*outage, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Transports, CameraRestart, ::testing::Values("tcp", "udp"),
                         [](const auto &param) { return std::string(param.param); });

// A server gone for good: the retries are used up on refused connections.
TEST(CameraFailures, ServerGoneForGoodEndsAsUnreachable) {
    const auto file = LongFile();
    ASSERT_FALSE(file.empty());
    CameraServer server(Serving("cam", file));
    ASSERT_TRUE(server.Listening());
    RyplayRun run({"--retries", "2", server.Url("cam")});
    ASSERT_TRUE(run.WaitForLine("playing rtsp://"));
    std::this_thread::sleep_for(300ms);
    server.Kill();
    const auto result = run.Wait(30s);
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("went away; reconnecting in 0.5 s (retry 1 of 2)"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("cannot connect (refused or unreachable); reconnecting in 1.0 s "
                              "(retry 2 of 2)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("cannot connect (refused or unreachable); giving up after 2 retries"),
              std::string::npos)
        << result.err;
}

// 2 % of the video's RTP packets lost on UDP: pictures are damaged up to the
// next key frame and then right again; nothing stops or crashes.
TEST(CameraLoss, PicturesRecoverAtTheNextKeyFrame) {
    // Bigger pictures, several packets each, and a key frame every 0.4 s.
    const auto file = Media("loss.mkv", "-c:v libx264 -bf 0 -g 10 -b:v 2M -s 640x360 -an", 6);
    ASSERT_FALSE(file.empty());
    CameraServer::Setup setup = Serving("cam", file);
    setup.dropPercent = 2;
    CameraServer server(setup);
    ASSERT_TRUE(server.Listening());
    Folder folder;
    constexpr int kFrames = 140;
    const auto fromFile = RunRyplay({"--fast", "--frames", std::to_string(kFrames), "--picture-log",
                                     (folder.path() / "file.log").string(), file.string()});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const auto run =
        RunRyplay({"--transport", "udp", "--frames", std::to_string(kFrames), "--picture-log",
                   (folder.path() / "camera.log").string(), server.Url("cam")},
                  {}, 40s);
    ASSERT_EQ(run.status, 0) << run.err;

    constexpr uint32_t kGopMs = 400;
    std::set<uint32_t> lossy;  // the key frame intervals a packet was lost in
    std::istringstream out(server.Output());
    for (std::string word; out >> word;) {
        uint32_t ms = 0;
        if (word == "drop" && out >> ms)
            lossy.insert(ms / kGopMs);
    }
    ASSERT_GE(lossy.size(), 2u) << "the server dropped too little to test";
    std::map<uint32_t, std::string> shown;
    for (const auto &[position, hash] : PictureLog(folder.path() / "camera.log"))
        shown.emplace(position, hash);
    const Pictures expected = PictureLog(folder.path() / "file.log");
    size_t recovered = 0;
    bool afterLoss = false;
    for (const auto &[position, hash] : expected) {
        const uint32_t gop = position / kGopMs;
        if (lossy.count(gop)) {
            afterLoss = true;
            continue;
        }
        // A key frame interval without loss: every picture as the file has it.
        auto found = shown.find(position);
        ASSERT_NE(found, shown.end()) << "picture " << position << " not shown\n" << run.err;
        EXPECT_EQ(found->second, hash) << "picture " << position;
        recovered += afterLoss && position % kGopMs == 0 ? 1 : 0;
    }
    EXPECT_GE(recovered, 1u) << "no key frame interval without loss after a loss";
}

// Options for a camera only, or not for one, are usage errors; no value of
// --user is echoed, it might hold a password.
TEST(CameraCommandLine, OptionsThatDoNotFitAreUsageErrors) {
    const auto file = H264File();
    ASSERT_FALSE(file.empty());
    const std::string url = "rtsp://127.0.0.1:9/cam";
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--transport", "udp", file.string()},
         "--transport goes only with --wall or an rtsp:// URL"},
        {{"--retries", "1", file.string()}, "--retries goes only with --wall or an rtsp:// URL"},
        {{"--speed", "2/1", url}, "--speed does not go with an rtsp:// URL"},
        {{"--fast", url}, "--fast does not go with an rtsp:// URL"},
        {{"--probe", url}, "--probe does not take an rtsp:// URL"},
        {{"--transport", "sctp", url}, "--transport: unknown value 'sctp' (tcp udp)"},
        {{"--stall-ms", "10", url}, "--stall-ms: not a number from 100 to 600000: '10'"},
        {{"--user", "viewer:hunter2", url}, "--user takes the user's NAME only"},
        {{"rtsp://viewer:hunter2@127.0.0.1/a", "rtsp://127.0.0.1/b"},
         "only one FILE, got 'rtsp://***@127.0.0.1/a' and 'rtsp://127.0.0.1/b'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto run = RunRyplay(c.args, {}, 20s);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "the library was opened";
    }
    const auto help = RunRyplay({"--help"}, {}, 20s);
    for (const char *option :
         {"--transport", "--retries", "--stall-ms", "--user", "RYPLAY_PASSWORD", "4 cannot connect",
          "5 no such path", "6 not", "7 the stream stalled", "8 the server"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
