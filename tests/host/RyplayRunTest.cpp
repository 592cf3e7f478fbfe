// The ryplay tool on streams generated at test time: H.264 and H.265, raw and
// in containers, through the real display library and engine; and the clear
// failures on files it cannot play and on bad command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "ToolRun.h"
#include "XvfbServer.h"

namespace {

using hosttest::IsPng;
using hosttest::Lines;
using hosttest::MediaFolder;
using hosttest::ParseSummary;
using hosttest::RunRyplay;

MediaFolder &Media() {
    static MediaFolder folder;
    return folder;
}

constexpr uint64_t kFrames = 50;  // 2 s at 25 fps
// The engine's decoder may still hold the last few pictures when feeding ends.
constexpr uint64_t kMinShown = 40;

struct StreamCase {
    const char *name;
    const char *file;
    const char *encoder;
    int startUnit;  // the unit every key frame must begin with: SPS 7, VPS 32
};

const char kX265[] = "-c:v libx265 -x265-params log-level=error:keyint=25";

const StreamCase kStreams[] = {
    {"H264Raw", "repeat.h264", "-c:v libx264 -x264-params repeat-headers=1:keyint=25", 7},
    {"H265Raw", "repeat.hevc",
     "-c:v libx265 -x265-params log-level=error:repeat-headers=1:keyint=25", 32},
    // Delimiters first and parameter sets only in the first key frame: the
    // tool must put the sets in front of every key frame itself.
    {"H264RawDelimiterFirst", "aud.h264", "-c:v libx264 -x264-params aud=1:keyint=10", 7},
    {"H265RawDelimiterFirst", "aud.hevc",
     "-c:v libx265 -x265-params log-level=error:aud=1:keyint=10", 32},
    {"H264Mp4WithBFrames", "bframes.mp4", "-c:v libx264 -bf 2 -g 25", 7},
    {"H265Mp4", "h265.mp4", "-c:v libx265 -tag:v hvc1 -x265-params log-level=error:keyint=25", 32},
    {"H264Mkv", "h264.mkv", "-c:v libx264 -g 25", 7},
    {"H265Mkv", "h265.mkv", kX265, 32},
    {"H264Ts", "h264.ts", "-c:v libx264 -g 25", 7},
    {"H265Ts", "h265.ts", kX265, 32},
};

// Test names and failure messages show the case's name only.
void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class RyplayStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    std::filesystem::path Stream() {
        const auto file = Media().Encode(GetParam().file, GetParam().encoder);
        EXPECT_FALSE(file.empty()) << "ffmpeg could not encode " << GetParam().file;
        return file;
    }
};

TEST_P(RyplayStreamTest, PlaysEveryFrameAndWritesASnapshot) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    const auto snapshot = Media().path() / (std::string(GetParam().name) + ".png");
    const auto run = RunRyplay({"--fast", "--snapshot", snapshot.string(), file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto summary = ParseSummary(run.err);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->fed, kFrames);
    EXPECT_EQ(summary->dropped, 0u) << run.err;
    EXPECT_GE(summary->shown, kMinShown) << run.err;
    EXPECT_LE(summary->shown, kFrames);
    EXPECT_TRUE(IsPng(snapshot)) << run.err;
    // The library's own trace lines stay on standard output.
    EXPECT_NE(run.out.find("Implement Fun RyOpenCodecObject"), std::string::npos);
    EXPECT_EQ(run.err.find("Implement Fun"), std::string::npos);
}

// Frames as the file holds them (delimiters first, parameter sets only at
// the start for some): the library takes them as a camera sends them.
TEST_P(RyplayStreamTest, FramesAsStoredPlayEveryPicture) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    const auto run = RunRyplay({"--fast", "--as-stored", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto summary = ParseSummary(run.err);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->fed, kFrames);
    EXPECT_EQ(summary->dropped, 0u) << run.err;
    EXPECT_EQ(summary->shown, kFrames) << run.err;
}

TEST_P(RyplayStreamTest, KeyFramesBeginWithTheirParameterSets) {
    const auto file = Stream();
    ASSERT_FALSE(file.empty());
    const auto run = RunRyplay({"--probe", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string keyStart = "start code 4, first unit " + std::to_string(GetParam().startUnit);
    uint64_t frames = 0, keyFrames = 0;
    for (const std::string &line : Lines(run.out)) {
        if (line.rfind("frame ", 0) != 0)
            continue;
        ++frames;
        EXPECT_NE(line.find("start code 4"), std::string::npos) << line;
        if (line.find("key 1") != std::string::npos) {
            ++keyFrames;
            EXPECT_NE(line.find(keyStart), std::string::npos) << line;
        }
    }
    EXPECT_EQ(frames, kFrames);
    EXPECT_GE(keyFrames, 2u);
}

INSTANTIATE_TEST_SUITE_P(Streams, RyplayStreamTest, ::testing::ValuesIn(kStreams),
                         [](const auto &param) { return std::string(param.param.name); });

std::filesystem::path H264Stream() {
    return Media().Encode("repeat.h264", "-c:v libx264 -x264-params repeat-headers=1:keyint=25");
}

TEST(RyplayTest, PacedPlaybackWithSpeedPauseAndSteps) {
    // Without B-frames: the tool waits for the pictures fed so far before it
    // pauses, which drains the decoder; the B pictures fed by the steps would
    // then belong before pictures already shown, and are not shown.
    const auto file =
        Media().Encode("nob.h264", "-c:v libx264 -bf 0 -x264-params repeat-headers=1:keyint=25");
    ASSERT_FALSE(file.empty());
    const auto run = RunRyplay({"--frames", "25", "--speed", "2/1", "--pause-at", "10", "--step",
                                "2", "--pause-ms", "200", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("paused after frame 10 (status 0), 2 of 2 steps showed a picture, "
                           "resumed (status 0)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("speed 2/1 not set"), std::string::npos) << run.err;
    const auto summary = ParseSummary(run.err);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->fed, 25u);
    EXPECT_EQ(summary->dropped, 0u);
    EXPECT_GE(summary->shown, 15u);
}

TEST(RyplayTest, SnapshotAtAPictureNumber) {
    const auto file = H264Stream();
    ASSERT_FALSE(file.empty());
    const auto snapshot = Media().path() / "at10.bmp";
    const auto run = RunRyplay(
        {"--fast", "--snapshot", snapshot.string(), "--snapshot-at", "10", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("snapshot written to " + snapshot.string()), std::string::npos)
        << run.err;
    std::ifstream image(snapshot, std::ios::binary);
    char magic[2] = {};
    image.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST(RyplayTest, SnapshotPathThatCannotBeWrittenFailsBeforePlaying) {
    const auto file = H264Stream();
    ASSERT_FALSE(file.empty());
    struct Case {
        std::string path;
        const char *reason;
    };
    const Case cases[] = {
        {"/nonexistent-folder/shot.png", "no folder /nonexistent-folder"},
        {(Media().path() / "shot.xyz").string(), "the name must end in .png, .jpg"},
        {(Media().path() / "folder.png").string(), "it is a folder"}};
    std::filesystem::create_directory(Media().path() / "folder.png");
    for (const Case &c : cases) {
        const auto run =
            RunRyplay({"--fast", "--frames", "10", "--snapshot", c.path, file.string()});
        EXPECT_EQ(run.status, 2) << c.path << "\n" << run.err;
        const auto lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_NE(lines[0].find("--snapshot " + c.path + ": " + c.reason), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.find("RyOpenCodecObject"), std::string::npos) << "played anyway";
    }
}

// Every key frame removed: no frame can give a picture, and the tool says so
// as soon as the feed ended, instead of waiting for pictures.
TEST(RyplayTest, NoPictureEndsWithAReasonAtOnce) {
    const auto source =
        Media().Encode("onegop.h264", "-c:v libx264 -bf 0 -x264-params keyint=1000");
    ASSERT_FALSE(source.empty());
    std::string bytes;
    {
        std::ifstream in(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps every unit but the IDR slices (type 5), start codes included.
    std::string kept;
    size_t unit = bytes.find(std::string("\0\0\1", 3));
    while (unit != std::string::npos) {
        size_t next = bytes.find(std::string("\0\0\1", 3), unit + 3);
        const size_t end = next == std::string::npos ? bytes.size() : next;
        if ((static_cast<unsigned char>(bytes[unit + 3]) & 0x1f) != 5)
            kept += bytes.substr(unit, end - unit);
        unit = next;
    }
    const auto file = Media().path() / "no-key-frames.h264";
    std::ofstream(file, std::ios::binary) << kept;

    const auto start = std::chrono::steady_clock::now();
    const auto run = RunRyplay({"--fast", file.string()});
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("no picture could be shown: "), std::string::npos) << run.err;
    const auto summary = ParseSummary(run.err);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->shown, 0u);
    EXPECT_LT(seconds, 15.0) << "it used to wait 20 s for pictures that could not come";
}

TEST(RyplayTest, CorruptFramesDoNotEndThePlayback) {
    const auto source = H264Stream();
    ASSERT_FALSE(source.empty());
    // 0xFF bytes hold no start code, so the frames stay where they were but
    // a stretch of them no longer decodes.
    std::string bytes;
    {
        std::ifstream in(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 12000u);
    std::fill(bytes.begin() + static_cast<long>(bytes.size() / 3),
              bytes.begin() + static_cast<long>(bytes.size() / 3 + 4000), '\xFF');
    const auto corrupt = Media().path() / "corrupt.h264";
    std::ofstream(corrupt, std::ios::binary) << bytes;

    for (const bool fast : {true, false}) {
        std::vector<std::string> args = {corrupt.string()};
        if (fast)
            args.insert(args.begin(), "--fast");
        const auto run = RunRyplay(args);
        EXPECT_EQ(run.status, 0) << (fast ? "fast" : "paced") << "\n" << run.err;
        const auto summary = ParseSummary(run.err);
        ASSERT_TRUE(summary) << run.err;
        EXPECT_GE(summary->fed, kFrames - 5) << run.err;
        EXPECT_GE(summary->shown, 10u) << run.err;
    }
}

TEST(RyplayTest, FilesItCannotPlayGetOneErrorLine) {
    const auto dir = Media().path();
    {
        std::ofstream garbage(dir / "garbage.h264", std::ios::binary);
        for (int i = 0; i < 4000; ++i)
            garbage << "no video here " << i << '\n';
        std::ofstream empty(dir / "empty.mp4");
    }
    const auto mpeg4 = Media().Encode("mpeg4.avi", "-c:v mpeg4", 1);
    ASSERT_FALSE(mpeg4.empty());
    const auto noVideo = dir / "tone.wav";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=1 '" +
                           noVideo.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    struct Case {
        std::filesystem::path file;
        const char *reason;
    };
    const Case cases[] = {
        {dir / "missing.mp4", "No such file or directory"},
        {dir / "garbage.h264", "not a media file"},
        {dir / "empty.mp4", "not a media file"},
        {mpeg4, "unsupported video codec 'mpeg4'"},
        {noVideo, "no video stream"},
        {dir, ""},
    };
    for (const Case &c : cases) {
        const auto run = RunRyplay({c.file.string()});
        EXPECT_EQ(run.status, 1) << c.file << "\n" << run.err;
        const auto lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.file << "\n" << run.err;
        EXPECT_EQ(lines[0].rfind("ryplay: " + c.file.string() + ": ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_EQ(run.out, "") << "the library was opened for " << c.file;
    }
}

// The H.265 decoder reports every unit at FFmpeg's debug level: with
// --log-level debug those lines reach the log file, never standard error,
// and at the default level they are filtered out.
TEST(RyplayTest, EngineLogLevelSendsFfmpegMessagesToTheLog) {
    const auto file = Media().Encode("repeat.hevc", kStreams[1].encoder);
    ASSERT_FALSE(file.empty());
    for (const bool debug : {true, false}) {
        const auto log = Media().path() / (debug ? "debug.log" : "default.log");
        std::vector<std::string> args = {"--fast", "--frames", "5", file.string()};
        if (debug)
            args.insert(args.begin(), {"--log-level", "debug"});
        const auto run = RunRyplay(args, {{"RY_LOG_FILE", log.string()}});
        EXPECT_EQ(run.status, 0) << run.err;
        std::ifstream in(log);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(written.find("nal_unit_type") != std::string::npos, debug)
            << written.substr(0, 400);
        EXPECT_EQ(run.err.find("nal_unit_type"), std::string::npos) << run.err.substr(0, 400);
    }
}

TEST(RyplayTest, BadCommandLinesAreUsageErrors) {
    const auto file = H264Stream().string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", file},
        {"--speed", "3/1", file},
        {"--frames", "0", file},
        {"--frames", "ten", file},
        {"--step", "2", file},
        {"--snapshot-at", "5", file},
        {"--mode", "3", file},
        {"--log-level", "loud", file},
        {"--fisheye", "round", file},
        {"--fisheye", "quad:floor", file},
        {"--shape", "circle", file},
        {file, file},
        {file, "--snapshot"},
        {"--record", "out.avi", file},
        {"--record-only", "out", file},
        {"--record", "a.ts", "--record-only", "b.ts", file},
    };
    for (const auto &args : cases) {
        const auto run = RunRyplay(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const auto help = RunRyplay({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: ryplay", 0), 0u);
}

// Recording while playing and into a record object instead of a display:
// each file, probed by the tool itself, holds every frame; a file already at
// the path is left alone and the tool fails.
TEST(RyplayTest, RecordsWhilePlayingAndIntoARecordObject) {
    const auto file = H264Stream();
    for (const char *extension : {".ts", ".mkv", ".mp4"}) {
        for (const char *option : {"--record", "--record-only"}) {
            SCOPED_TRACE(std::string(option) + " " + extension);
            const auto out = file.parent_path() / (std::string("recorded") +
                                                   (option[8] == 0 ? "" : "-only") + extension);
            std::filesystem::remove(out);
            const auto run = RunRyplay({"--fast", option, out.string(), file.string()});
            EXPECT_EQ(run.status, 0) << run.err;
            const auto probe = RunRyplay({"--probe", out.string()});
            EXPECT_EQ(probe.status, 0);
            EXPECT_NE(probe.out.find("ryplay: " + std::to_string(kFrames) + " frames"),
                      std::string::npos)
                << probe.out;
            const auto again = RunRyplay({"--fast", option, out.string(), file.string()});
            EXPECT_EQ(again.status, 3) << again.err;
        }
    }
}

// Width and height from a PNG file's header.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char *>(header), sizeof header);
    auto word = [&](int at) {
        return static_cast<uint32_t>(header[at]) << 24 |
               static_cast<uint32_t>(header[at + 1]) << 16 |
               static_cast<uint32_t>(header[at + 2]) << 8 | header[at + 3];
    };
    return {word(16), word(20)};
}

// A fisheye layout and a test shape: the snapshot is the dewarped picture
// (a 360-degree panorama is twice as wide and half as high).
TEST(Ryplay, FisheyeViewAndTestShape) {
    const auto file = Media().Encode("repeat.h264", kStreams[0].encoder);
    ASSERT_FALSE(file.empty());
    const auto snapshot = Media().path() / "panorama.png";
    const auto run = RunRyplay({"--fast", "--fisheye", "panorama", "--shape", "rect", "--snapshot",
                                snapshot.string(), file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(IsPng(snapshot));
    EXPECT_EQ(PngSize(snapshot), (std::pair<uint32_t, uint32_t>{640, 120}));
    const auto label = RunRyplay(
        {"--fast", "--frames", "10", "--fisheye", "quad:wall", "--shape", "label", file.string()});
    EXPECT_EQ(label.status, 0) << label.err;
}

// Share of the tool's window (found by its title) that is not the black
// background, or -1 while there is no such window to look at.
double PictureShareOfToolWindow(Display *display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return -1;
    double share = -1;
    for (unsigned i = 0; i < count && share < 0; ++i) {
        char *name = nullptr;
        if (!XFetchName(display, children[i], &name) || !name)
            continue;
        const bool ours = std::string(name).rfind("ryplay ", 0) == 0;
        XFree(name);
        XWindowAttributes attributes;
        if (!ours || !XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        XImage *image =
            XGetImage(display, children[i], 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            continue;
        int lit = 0, samples = 0;
        for (int y = 4; y < attributes.height; y += 8) {
            for (int x = 4; x < attributes.width; x += 8) {
                ++samples;
                if (XGetPixel(image, x, y) != 0)
                    ++lit;
            }
        }
        XDestroyImage(image);
        share = samples > 0 ? static_cast<double>(lit) / samples : 0.0;
    }
    if (children)
        XFree(children);
    return share;
}

TEST(RyplayTest, PlaysIntoItsOwnWindow) {
    const auto file = H264Stream();
    ASSERT_FALSE(file.empty());
    rytest::XvfbServer server("640x480x24");
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    Display *display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    // The window may go away between two requests; that is no failure here.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });

    // The pause holds the last picture in the window for a while.
    hosttest::ToolProcess tool(
        {"--window", "--pause-at", "25", "--pause-ms", "3000", file.string()},
        {{"DISPLAY", server.name()}});
    double best = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (best < 0.9 && std::chrono::steady_clock::now() < until) {
        best = std::max(best, PictureShareOfToolWindow(display));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto run = tool.Wait();
    XCloseDisplay(display);
    EXPECT_GE(best, 0.9) << "the test pattern never filled the tool's window";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("in a window"), std::string::npos) << run.err;
    const auto summary = ParseSummary(run.err);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->fed, kFrames);
    EXPECT_GE(summary->shown, kMinShown);
}

// On a screen smaller than the stream the window fits the screen; destroyed
// by another client it ends the playback like a close, with status 0.
TEST(RyplayTest, WindowFitsTheScreenAndEndsCleanlyWhenDestroyedFromOutside) {
    const auto file = H264Stream();
    ASSERT_FALSE(file.empty());
    rytest::XvfbServer server("200x150x24");
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    Display *display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });

    hosttest::ToolProcess tool(
        {"--window", "--pause-at", "10", "--pause-ms", "20000", file.string()},
        {{"DISPLAY", server.name()}});
    Window found = 0;
    XWindowAttributes attributes{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (found == 0 && std::chrono::steady_clock::now() < until) {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char *name = nullptr;
                if (!XFetchName(display, children[i], &name) || !name)
                    continue;
                if (std::string(name).rfind("ryplay ", 0) == 0 &&
                    XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
            if (children)
                XFree(children);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(found, 0u) << "no window of the tool";
    EXPECT_LE(attributes.width, 200);
    EXPECT_LE(attributes.height, 150);
    EXPECT_EQ(attributes.width * 3, attributes.height * 4) << "the stream's shape, 4:3";
    // Let a few pictures show, then destroy it while the tool is paused.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XDestroyWindow(display, found);
    XSync(display, False);
    const auto run = tool.Wait();
    XCloseDisplay(display);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ParseSummary(run.err)) << run.err;
    EXPECT_EQ(run.err.find("BadWindow"), std::string::npos) << run.err;
}

TEST(RyplayTest, WindowWithoutADisplayFails) {
    const auto file = H264Stream();
    ASSERT_FALSE(file.empty());
    const auto run = RunRyplay({"--window", file.string()}, {{"DISPLAY", ":9876"}});
    EXPECT_EQ(run.status, 3);
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("cannot open the X display"), std::string::npos);
}

}  // namespace
