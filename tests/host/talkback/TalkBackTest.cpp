// ryplay --talk-to against a test camera on 127.0.0.1 (backchannel_server.py):
// SDL's disk driver feeds a tone as the microphone, the camera writes what
// its backchannel receives, and the test decodes it; and the ways a camera
// refuses, each with its line and exit status, the password never shown.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ToolRun.h"

extern char **environ;

namespace {

using hosttest::MediaFolder;
using hosttest::RunRyplay;
using hosttest::ToolProcess;

constexpr int kRate = 8000;
constexpr double kToneHz = 440;
constexpr double kToneAmplitude = 12000;
constexpr const char *kPassword = "s3cret-Word";

MediaFolder &Media() {
    static MediaFolder folder;
    return folder;
}

// Eight seconds of the tone as the microphone's raw 16-bit samples.
std::string ToneFile() {
    const auto file = Media().path() / "tone.raw";
    if (!std::filesystem::exists(file)) {
        std::vector<int16_t> tone(kRate * 8);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(std::lround(
                kToneAmplitude * std::sin(2 * M_PI * kToneHz * static_cast<double>(i) / kRate)));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(tone.data()),
                   static_cast<std::streamsize>(tone.size() * 2));
    }
    return file.string();
}

// The tool's environment: the tone as the microphone. In an address
// sanitizer build GLib's by-design leak of its constructor's allocation is
// suppressed by the _dl_init frame, which only a full unwind of each
// allocation sees (GLib keeps no frame pointers).
std::map<std::string, std::string> Microphone() {
    const char *asan = std::getenv("ASAN_OPTIONS");
    return {
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILEIN", ToneFile()},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":fast_unwind_on_malloc=0"}};
}

// The test camera, started with the given arguments; its port once it
// listens, 0 if it did not come up within ten seconds. Ends with the test.
class Camera {
public:
    explicit Camera(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0)
            return;
        args.insert(args.begin(), {RY_SYSTEM_PYTHON, BACKCHANNEL_SERVER, "--seconds", "60"});
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = out[0];
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && text.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[64];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
        if (text.rfind("port ", 0) == 0)
            port_ = std::atoi(text.c_str() + 5);
    }
    ~Camera() { Stop(); }
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string &userPart = "") const {
        return "rtsp://" + userPart + "127.0.0.1:" + std::to_string(port_) + "/talk";
    }

    // Ends the camera (SIGTERM, SIGKILL after three seconds): its file is
    // complete then.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            pid_ = -1;
        }
        if (output_ >= 0)
            close(output_);
        output_ = -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

// Waits up to fifteen seconds for the camera's file to hold that many
// bytes: the talk has reached it.
bool WaitForBytes(const std::filesystem::path &file, uintmax_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::error_code ignored;
    while (std::chrono::steady_clock::now() < until) {
        if (std::filesystem::exists(file, ignored) &&
            std::filesystem::file_size(file, ignored) >= bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A loopback port nobody listens on (just taken and given back).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// G.711 to linear samples, as ITU-T G.711 decodes them.
int16_t FromMulaw(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int magnitude = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<int16_t>((code & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

int16_t FromAlaw(uint8_t code) {
    code ^= 0x55;
    const int segment = (code & 0x70) >> 4;
    int magnitude = (code & 0x0F) << 4;
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        magnitude <<= segment - 1;
    return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

std::vector<int16_t> Decode(const std::filesystem::path &file, bool mulaw) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples;
    for (char byte : bytes)
        samples.push_back(mulaw ? FromMulaw(static_cast<uint8_t>(byte))
                                : FromAlaw(static_cast<uint8_t>(byte)));
    return samples;
}

// The power of one frequency in the samples (Goertzel), per sample.
double PowerAt(const std::vector<int16_t> &samples, double hz) {
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double previous = 0;
    double before = 0;
    for (int16_t sample : samples) {
        const double next = sample + coefficient * previous - before;
        before = previous;
        previous = next;
    }
    const double power = previous * previous + before * before - coefficient * previous * before;
    return power / static_cast<double>(samples.size() * samples.size());
}

double Rms(const std::vector<int16_t> &samples) {
    double sum = 0;
    for (int16_t sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The tone as the camera received it: its length, pitch and level.
void ExpectTone(const std::filesystem::path &file, bool mulaw, double seconds) {
    const std::vector<int16_t> samples = Decode(file, mulaw);
    const double got = static_cast<double>(samples.size()) / kRate;
    EXPECT_GT(got, seconds - 0.5);
    EXPECT_LT(got, seconds + 0.3);
    ASSERT_GT(samples.size(), static_cast<size_t>(kRate / 2));
    EXPECT_GT(PowerAt(samples, kToneHz), 100 * PowerAt(samples, 1000));
    EXPECT_GT(PowerAt(samples, kToneHz), 100 * PowerAt(samples, 300));
    size_t crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(crossings) / 2 / got, kToneHz, 5);
    EXPECT_NEAR(Rms(samples), kToneAmplitude / std::sqrt(2.0), kToneAmplitude * 0.05);
}

struct ToneCase {
    const char *name;
    const char *backchannel;  // the camera's coding
    const char *coderName;    // as the tool names it
    bool withPassword;        // the camera needs one; it comes from the environment
};

void PrintTo(const ToneCase &param, std::ostream *out) { *out << param.name; }

class TalkBack : public ::testing::TestWithParam<ToneCase> {};

TEST_P(TalkBack, TheCameraReceivesTheMicrophonesTone) {
    const ToneCase &param = GetParam();
    const auto out = Media().path() / (std::string(param.name) + ".g711");
    std::vector<std::string> args = {"--out", out.string(), "--backchannel", param.backchannel};
    if (param.withPassword)
        args.insert(args.end(), {"--auth", std::string("ann:") + kPassword});
    Camera camera(args);
    ASSERT_GT(camera.Port(), 0);
    auto environment = Microphone();
    if (param.withPassword)
        environment["RYPLAY_PASSWORD"] = kPassword;
    const auto result = RunRyplay(
        {"--talk-to", camera.Url(param.withPassword ? "ann@" : ""), "--talk-seconds", "2"},
        environment);
    camera.Stop();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(std::string("backchannel ") + param.coderName), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("ryplay: talk-to: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(", 0 refused"), std::string::npos) << result.err;
    ExpectTone(out, std::string(param.backchannel) == "pcmu", 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cameras, TalkBack,
                         ::testing::Values(ToneCase{"Mulaw", "pcmu", "G.711 mu-law", false},
                                           ToneCase{"Alaw", "pcma", "G.711 A-law", false},
                                           ToneCase{"PasswordFromEnvironment", "pcmu",
                                                    "G.711 mu-law", true}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(TalkBackTool, CtrlCEndsTheTalkWithItsSummary) {
    const auto out = Media().path() / "interrupted.g711";
    Camera camera({"--out", out.string()});
    ASSERT_GT(camera.Port(), 0);
    ToolProcess tool({"--talk-to", camera.Url()}, Microphone());
    const bool talking = WaitForBytes(out, kRate);  // a second of it
    tool.Signal(SIGINT);
    const auto result = tool.Wait();
    camera.Stop();
    ASSERT_TRUE(talking) << result.err;
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_NE(result.err.find("ryplay: talk-to: "), std::string::npos) << result.err;
}

TEST(TalkBackTool, ACameraThatGoesAwayEndsTheTalk) {
    const auto out = Media().path() / "gone.g711";
    Camera camera({"--out", out.string()});
    ASSERT_GT(camera.Port(), 0);
    ToolProcess tool({"--talk-to", camera.Url(), "--talk-seconds", "20"}, Microphone());
    const bool talking = WaitForBytes(out, kRate / 2);
    const auto stopped = std::chrono::steady_clock::now();
    camera.Stop();
    const auto result = tool.Wait();
    ASSERT_TRUE(talking) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
    EXPECT_EQ(result.status, 8) << result.err;
    EXPECT_NE(result.err.find("the camera ended the session"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ryplay: talk-to: "), std::string::npos) << result.err;
}

struct RefusalCase {
    const char *name;
    const char *backchannel;  // the camera's kind; nullptr: no camera at all
    bool withAuth;            // the camera needs ann's password
    const char *userPart;     // of the URL
    const char *path;         // of the URL; the camera serves /talk
    int status;
    const char *words;
};

void PrintTo(const RefusalCase &param, std::ostream *out) { *out << param.name; }

class TalkBackRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TalkBackRefusal, SaysWhyWithItsStatus) {
    const RefusalCase &param = GetParam();
    std::unique_ptr<Camera> camera;
    int port = FreePort();
    if (param.backchannel != nullptr) {
        std::vector<std::string> args = {"--out", (Media().path() / "refused.g711").string(),
                                         "--backchannel", param.backchannel};
        if (param.withAuth)
            args.insert(args.end(), {"--auth", std::string("ann:") + kPassword});
        camera = std::make_unique<Camera>(args);
        ASSERT_GT(camera->Port(), 0);
        port = camera->Port();
    }
    std::string userPart = param.userPart;
    const size_t mark = userPart.find("PASSWORD");
    if (mark != std::string::npos)
        userPart.replace(mark, 8, "wrong-Word");
    const std::string url = "rtsp://" + userPart + "127.0.0.1:" + std::to_string(port) + param.path;
    const auto started = std::chrono::steady_clock::now();
    const auto result = RunRyplay({"--talk-to", url, "--talk-seconds", "5"}, Microphone());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(result.status, param.status) << result.err;
    EXPECT_NE(result.err.find(param.words), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("wrong-Word"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("wrong-Word"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("ryplay: talk-to: "), std::string::npos) << "nothing was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, TalkBackRefusal,
    ::testing::Values(
        RefusalCase{"NoCamera", nullptr, false, "ann:PASSWORD@", "/talk", 4,
                    "--talk-to rtsp://***@127.0.0.1:"},
        RefusalCase{"NoCameraSaysSo", nullptr, false, "", "/talk", 4, "cannot connect"},
        RefusalCase{"NoBackchannel", "none", false, "", "/talk", 9, "offers no audio backchannel"},
        RefusalCase{"BackchannelNotOffered", "ignored", false, "", "/talk", 9,
                    "no sendonly audio stream in its session description"},
        RefusalCase{"NoSuchPath", "pcmu", false, "", "/elsewhere", 5,
                    "the camera has no such stream (404"},
        RefusalCase{"NoPassword", "pcmu", true, "", "/talk", 6, "needs a user and password (401"},
        RefusalCase{"WrongPassword", "pcmu", true, "ann:PASSWORD@", "/talk", 6,
                    "refused the user and password (401"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(TalkBackTool, BadCommandLinesAreUsageErrorsThatHideThePassword) {
    const std::vector<std::vector<std::string>> lines = {
        {"--talk-to"},
        {"--talk-to", "http://127.0.0.1/x"},
        {"--talk-to", "rtsp://"},
        {"--talk-to", "rtsp://ann:wrong-Word@:554/x"},
        {"--talk-to", "rtsp://127.0.0.1/x", "file.h264"},
        {"--talk-to", "rtsp://127.0.0.1/x", "--talk-seconds", "0"},
        {"--talk-to", "rtsp://127.0.0.1/x", "--talk-coder", "1"},
        {"--talk-seconds", "2"},
        {"--talk", "2", "a.wav", "--talk-seconds", "2"}};
    for (const auto &line : lines) {
        const auto result = RunRyplay(line);
        EXPECT_EQ(result.status, 2) << line.back() << ": " << result.err;
        EXPECT_EQ(result.err.find("wrong-Word"), std::string::npos) << result.err;
    }
    const auto help = RunRyplay({"--help"});
    EXPECT_NE(help.out.find("--talk-to URL"), std::string::npos);
    EXPECT_NE(help.out.find("--talk-seconds N"), std::string::npos);
}

}  // namespace
