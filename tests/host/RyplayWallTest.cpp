// ryplay --wall: the tiles' grid and names on their own, then the tool with
// 16 generated streams of a colour each (H.264 and H.265) in a private
// Xvfb, read back from the screen: every tile plays and is labelled, the
// tiles follow the window's size, a tile enlarges and goes back by key and by
// double-click, q quits with status 0; headless, one status line per input.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ToolRun.h"
#if RY_WALL_CAMERAS
#include "CameraTestSupport.h"
#endif
#include "WallGrid.h"
#include "WallName.h"
#include "XvfbServer.h"

namespace {

using hosttest::Lines;
using hosttest::MediaFolder;
using hosttest::RunRyplay;
using hosttest::ToolProcess;
using Clock = std::chrono::steady_clock;

TEST(WallGridTest, TilesFillTheWindowInReadingOrderWithoutOverlap) {
    struct Case {
        int count, width, height, columns, rows;
    };
    for (const Case c :
         {Case{1, 640, 360, 1, 1}, Case{2, 640, 360, 2, 1}, Case{5, 1280, 720, 3, 2},
          Case{16, 1280, 720, 4, 4}, Case{40, 1920, 1080, 7, 6}, Case{16, 10, 10, 4, 4}}) {
        SCOPED_TRACE(std::to_string(c.count) + " tiles in " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const std::vector<TileRect> tiles = GridTiles(c.count, c.width, c.height, 2);
        ASSERT_EQ(tiles.size(), static_cast<size_t>(c.count));
        std::vector<int> cover(static_cast<size_t>(c.width * c.height), 0);
        for (int i = 0; i < c.count; ++i) {
            const TileRect &t = tiles[static_cast<size_t>(i)];
            EXPECT_GE(t.width, 1);
            EXPECT_GE(t.height, 1);
            EXPECT_GE(t.x, 0);
            EXPECT_GE(t.y, 0);
            EXPECT_LE(t.x + t.width, c.width);
            EXPECT_LE(t.y + t.height, c.height);
            // Reading order: the cell of tile i is column i % columns, row i / columns.
            EXPECT_LT(std::abs(t.x - (i % c.columns) * c.width / c.columns), 2) << i;
            EXPECT_LT(std::abs(t.y - (i / c.columns) * c.height / c.rows), 2) << i;
            if (c.width < 100)
                continue;  // tiles of a pixel may touch
            for (int y = t.y; y < t.y + t.height; ++y)
                for (int x = t.x; x < t.x + t.width; ++x)
                    ++cover[static_cast<size_t>(y * c.width + x)];
        }
        if (c.width >= 100) {
            for (int v : cover)
                ASSERT_LE(v, 1) << "tiles overlap";
            // Apart from the gaps (and the cells a short last row leaves) the window is covered.
            size_t covered = 0;
            for (int v : cover)
                covered += v > 0 ? 1 : 0;
            const double cells = static_cast<double>(c.count) / (c.columns * c.rows);
            EXPECT_GT(static_cast<double>(covered) / static_cast<double>(cover.size()),
                      0.97 * cells);
        }
    }
    EXPECT_TRUE(GridTiles(0, 640, 360, 2).empty());
}

TEST(WallNameTest, FilesByNameCamerasByHostAndPathWithoutCredentials) {
    const struct {
        const char *input, *name;
    } cases[] = {
        {"/tmp/media/front door.h264", "front door.h264"},
        {"cam.mp4", "cam.mp4"},
        {"rtsp://127.0.0.1:8554/stream1", "127.0.0.1:8554/stream1"},
        {"rtsp://admin:secret@10.0.0.5/live/ch0", "10.0.0.5/live/ch0"},
        {"rtsp://admin:p@ss/w0rd@cam.local:554/h264?user=admin&password=secret",
         "cam.local:554/h264"},
        {"rtsp://user@cam/", "cam"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WallName(c.input), c.name) << c.input;
        EXPECT_EQ(WallName(c.input).find("secret"), std::string::npos);
    }
}

constexpr int kTiles = 16;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Rgb {
    int r, g, b;
};

// Sixteen hues around the colour wheel, none near white, black or grey.
Rgb TileColour(int index) {
    const double h = index * 6.0 / kTiles;
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const int v = 220, p = 30;
    const int q = static_cast<int>(v - (v - p) * f), t = static_cast<int>(p + (v - p) * f);
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

// A stream of one colour, H.265 for odd tiles; in Matroska for the test
// camera server.
std::filesystem::path ColourStream(MediaFolder &folder, int index, bool matroska = false,
                                   int seconds = 2) {
    const Rgb c = TileColour(index);
    const bool h265 = index % 2 == 1;
    const auto file = folder.path() / ("tile" + std::to_string(index + 1) +
                                       (matroska ? ".mkv"
                                        : h265   ? ".hevc"
                                                 : ".h264"));
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", c.r, c.g, c.b);
    const std::string command =
        std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=") + colour +
        ":size=320x240:rate=25 -t " + std::to_string(seconds) + " -pix_fmt yuv420p " +
        (h265 ? "-c:v libx265 -x265-params log-level=error:keyint=25" : "-c:v libx264 -g 25") +
        " '" + file.string() + "' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file))
        return {};
    return file;
}

// The screen's pixels, read back from the root window.
class Screen {
public:
    explicit Screen(Display *display) {
        image_ = XGetImage(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, AllPlanes,
                           ZPixmap);
    }
    ~Screen() {
        if (image_)
            XDestroyImage(image_);
    }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    bool Valid() const { return image_ != nullptr; }
    Rgb At(int x, int y) const {
        const unsigned long p = XGetPixel(image_, x, y);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                static_cast<int>(p & 0xff)};
    }
    // Share of the rectangle's pixels for which test holds (every second pixel sampled).
    double Share(const TileRect &r, const std::function<bool(Rgb)> &test) const {
        int hits = 0, samples = 0;
        for (int y = r.y; y < r.y + r.height; y += 2)
            for (int x = r.x; x < r.x + r.width; x += 2) {
                ++samples;
                hits += test(At(x, y)) ? 1 : 0;
            }
        return samples > 0 ? static_cast<double>(hits) / samples : 0;
    }

private:
    XImage *image_ = nullptr;
};

bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}
bool White(Rgb c) { return c.r > 190 && c.g > 190 && c.b > 190; }

// What is wrong with the grid on the screen (tiles of a window of width x
// height at the screen's top left), empty when every tile shows its colour
// and a label with light text at its top left.
std::string GridProblem(Display *display, int width, int height) {
    Screen screen(display);
    if (!screen.Valid())
        return "no screen image";
    const std::vector<TileRect> tiles = GridTiles(kTiles, width, height, 2);
    std::string problem;
    for (int i = 0; i < kTiles; ++i) {
        const TileRect &t = tiles[static_cast<size_t>(i)];
        const Rgb colour = TileColour(i);
        // The picture keeps its 4:3 shape between black bars.
        const double picture = screen.Share(t, [&](Rgb c) { return Near(c, colour); });
        const TileRect label{t.x, t.y, std::min(t.width, 160), 24};
        const double text = screen.Share(label, White);
        if (picture < 0.4 || text < 0.01)
            problem += "tile " + std::to_string(i + 1) + ": colour " + std::to_string(picture) +
                       ", label " + std::to_string(text) + "; ";
    }
    return problem;
}

// Polls until check answers empty or the time is up; the last answer.
std::string WaitFor(const std::function<std::string()> &check, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    std::string problem = check();
    while (!problem.empty() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        problem = check();
    }
    return problem;
}

Window FindWall(Display *display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name).rfind("ryplay wall", 0) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

void SendKey(Display *display, Window window, KeySym key) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, key);
    event.xkey.same_screen = True;
    XSendEvent(display, window, True, KeyPressMask, &event);
    XFlush(display);
}

void DoubleClick(Display *display, Window tile) {
    for (Time time : {Time{100000}, Time{100150}}) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = display;
        event.xbutton.window = tile;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = Button1;
        event.xbutton.time = time;
        event.xbutton.x = event.xbutton.y = 10;
        event.xbutton.same_screen = True;
        XSendEvent(display, tile, True, ButtonPressMask, &event);
    }
    XFlush(display);
}

// Empty when the whole window of width x height shows tile `index` alone.
std::string EnlargedProblem(Display *display, int index, int width, int height) {
    Screen screen(display);
    if (!screen.Valid())
        return "no screen image";
    const TileRect whole{0, 0, width, height};
    const double own = screen.Share(whole, [&](Rgb c) { return Near(c, TileColour(index)); });
    const double other =
        screen.Share(whole, [&](Rgb c) { return Near(c, TileColour((index + 8) % kTiles)); });
    if (own > 0.6 && other < 0.01)
        return {};
    return "enlarged tile " + std::to_string(index + 1) + ": own colour " + std::to_string(own) +
           ", another's " + std::to_string(other);
}

// Where the camera tests' server runs, every tile is one of its cameras
// (H.264 and H.265 in turn, tile 6 behind its password); without the
// server, looping files.
TEST(RyplayWallTest, SixteenTilesPlayLabelledFollowTheWindowEnlargeAndQuit) {
    MediaFolder folder;
    std::vector<std::string> args = {"--wall",   "--loop",    "--wall-size",
                                     "1280x720", "--seconds", "90"};
#if RY_WALL_CAMERAS
    cameratest::CameraServer::Setup setup;
    setup.user = "admin:secret";
    for (int i = 0; i < kTiles; ++i) {
        // Long enough for the test: at its end the server closes and the camera reconnects.
        const auto file = ColourStream(folder, i, true, 60);
        ASSERT_FALSE(file.empty()) << "ffmpeg could not encode camera " << i + 1;
        setup.media.emplace_back("cam" + std::to_string(i + 1), file);
    }
    cameratest::CameraServer cameraServer(setup);
    ASSERT_TRUE(cameraServer.Listening()) << "the test camera server did not start";
    for (int i = 0; i < kTiles; ++i)
        args.push_back(i == 5 ? cameraServer.Url("secure/cam6", "admin:secret")
                              : cameraServer.Url("cam" + std::to_string(i + 1)));
#else
    for (int i = 0; i < kTiles; ++i) {
        const auto file = ColourStream(folder, i);
        ASSERT_FALSE(file.empty()) << "ffmpeg could not encode tile " << i + 1;
        args.push_back(file.string());
    }
#endif
    rytest::XvfbServer x("1280x720x24");
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    Display *display = XOpenDisplay(x.name().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    ToolProcess tool(args, {{"DISPLAY", x.name()}});

    Window wall = 0;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while ((wall = FindWall(display)) == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(wall, 0u) << "no wall window";
    EXPECT_EQ(
        WaitFor([&] { return GridProblem(display, kWidth, kHeight); }, std::chrono::seconds(20)),
        "");

    // A smaller window: the tiles shrink into it.
    XResizeWindow(display, wall, 960, 540);
    XFlush(display);
    EXPECT_EQ(WaitFor([&] { return GridProblem(display, 960, 540); }, std::chrono::seconds(10)),
              "");

    // Digits then Enter enlarge that tile; Enter goes back.
    SendKey(display, wall, XK_1);
    SendKey(display, wall, XK_2);
    SendKey(display, wall, XK_Return);
    EXPECT_EQ(
        WaitFor([&] { return EnlargedProblem(display, 11, 960, 540); }, std::chrono::seconds(10)),
        "");
    SendKey(display, wall, XK_Return);
    EXPECT_EQ(WaitFor([&] { return GridProblem(display, 960, 540); }, std::chrono::seconds(10)),
              "");

    // A double-click on tile 3 enlarges it, another goes back.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, wall, &root, &parent, &children, &count));
    ASSERT_EQ(count, static_cast<unsigned>(kTiles));
    const Window third = children[2];  // in the order they were made, bottom to top
    XFree(children);
    DoubleClick(display, third);
    EXPECT_EQ(
        WaitFor([&] { return EnlargedProblem(display, 2, 960, 540); }, std::chrono::seconds(10)),
        "");
    DoubleClick(display, third);
    EXPECT_EQ(WaitFor([&] { return GridProblem(display, 960, 540); }, std::chrono::seconds(10)),
              "");

    const auto quitAt = Clock::now();
    SendKey(display, wall, XK_q);
    const auto run = tool.Wait();
    const double quitSeconds = std::chrono::duration<double>(Clock::now() - quitAt).count();
    XCloseDisplay(display);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(quitSeconds, 10) << "q did not end the wall before --seconds";
    EXPECT_NE(run.err.find("wall of 16 inputs, in a window"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ryplay: wall summary: 16 inputs"), std::string::npos) << run.err;
    // Every port closed: each open has its close.
    size_t opens = 0, closes = 0;
    for (const std::string &line : Lines(run.out)) {
        opens += line.find("Implement Fun RyOpenCodecObject") != std::string::npos ? 1 : 0;
        closes += line.find("Implement Fun RyCloseCodecObject") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(opens, static_cast<size_t>(kTiles));
    EXPECT_EQ(closes, static_cast<size_t>(kTiles));
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
}

#if RY_WALL_CAMERAS
// Headless, cameras beside a file: each camera's lines name its host and
// path, never its credentials; one the server does not have keeps trying
// (a wall retries for ever) and never ends.
TEST(RyplayWallTest, HeadlessCamerasPlayBesideAFileAndAMissingOneKeepsTrying) {
    MediaFolder folder;
    const auto file = ColourStream(folder, 0);
    const auto served = ColourStream(folder, 1, true, 30);
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(served.empty());
    cameratest::CameraServer::Setup setup;
    setup.user = "admin:secret";
    setup.media = {{"cam", served}};
    cameratest::CameraServer server(setup);
    ASSERT_TRUE(server.Listening()) << "the test camera server did not start";
    const auto run =
        RunRyplay({"--wall", "--loop", "--seconds", "5", file.string(), server.Url("cam"),
                   server.Url("secure/cam", "admin:secret"), server.Url("nothing")},
                  {{"DISPLAY", ""}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const struct {
        std::string name;
        bool plays;
    } inputs[] = {{"1 tile1.h264", true},
                  {"2 " + host + "/cam", true},
                  {"3 " + host + "/secure/cam", true},
                  {"4 " + host + "/nothing", false}};
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        double bestRate = 0;
        int lines = 0;
        bool ended = false;
        for (const std::string &line : Lines(run.err)) {
            const std::string mark = "ryplay: wall " + input.name + ": ";
            if (line.rfind(mark, 0) != 0)
                continue;
            ++lines;
            char state[32] = {};
            unsigned long long shown = 0;
            double rate = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + mark.size(), "%31[a-z], %llu pictures, %lf", state,
                                  &shown, &rate),
                      3)
                << line;
            bestRate = std::max(bestRate, rate);
            ended = ended || std::string(state) == "ended";
        }
        EXPECT_GE(lines, 4) << run.err;
        EXPECT_FALSE(ended) << run.err;
        if (input.plays) {
            EXPECT_GT(bestRate, 20) << run.err;
        } else {
            EXPECT_EQ(bestRate, 0) << run.err;
        }
    }
}

#endif

// Without a display: one status line per input every second, and the wall
// ends once every file ended (no --loop).
TEST(RyplayWallTest, HeadlessPrintsStatusLinesAndEndsWithItsFiles) {
    MediaFolder folder;
    const auto first = ColourStream(folder, 0);
    const auto second = ColourStream(folder, 1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const auto start = Clock::now();
    const auto run = RunRyplay({"--wall", "--seconds", "30", first.string(), second.string()},
                               {{"DISPLAY", ""}});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(seconds, 15) << "the wall did not end with its files";
    EXPECT_NE(run.err.find("headless"), std::string::npos) << run.err;
    for (const std::string name : {"1 tile1.h264", "2 tile2.hevc"}) {
        SCOPED_TRACE(name);
        int playing = 0;
        double bestRate = 0;
        bool ended = false;
        for (const std::string &line : Lines(run.err)) {
            const std::string mark = "ryplay: wall " + name + ": ";
            if (line.rfind(mark, 0) != 0)
                continue;
            char state[32] = {};
            unsigned long long shown = 0;
            double rate = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + mark.size(),
                                  "%31[a-z], %llu pictures, %lf pictures/s", state, &shown, &rate),
                      3)
                << line;
            if (std::string(state) == "playing") {
                ++playing;
                bestRate = std::max(bestRate, rate);
            }
            if (std::string(state) == "ended") {
                ended = true;
                EXPECT_EQ(shown, 50u) << line;
            }
        }
        EXPECT_GE(playing, 2) << run.err;  // a line a second while it plays
        EXPECT_GT(bestRate, 20) << run.err;
        EXPECT_LT(bestRate, 30) << run.err;
        EXPECT_TRUE(ended) << run.err;
    }
}

TEST(RyplayWallTest, RefusesAFileItCannotReadBeforeAnythingPlays) {
    MediaFolder folder;
    const auto good = ColourStream(folder, 0);
    ASSERT_FALSE(good.empty());
    const auto run = RunRyplay({"--wall", good.string(), (folder.path() / "missing.h264").string()},
                               {{"DISPLAY", ""}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("missing.h264"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("RyOpenCodecObject"), std::string::npos) << run.out;
}

}  // namespace
