// The X11 window driver on its own, against a private Xvfb: what it shows,
// the events it reports, and how it fails.
// GoogleTest before Xlib, whose None and Bool macros it would not survive.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "SharedDisplay.h"
#include "TestWindow.h"
#include "VEDAVizozuDefs.h"
#include "XvfbServer.h"
#include "engine/output/X11Output.h"

namespace {

using rytest::closeTo;
using rytest::describe;
using rytest::Rgb;
using rytest::TestWindow;
using rytest::waitUntil;

// Makes outputs with createX11Output for the windows of TestWindow and checks them from the
// outside. A test asks targetSize for a size, fills the surface that beginFrame hands out and
// sends it with endFrame, then reads the window's pixels back. The output uses an X connection of
// its own, so pictures and events arrive some time later and most checks poll with waitUntil. An
// output gets only a window id and finds its server through DISPLAY, so a test with a private
// server must set DisplayOverride before it opens the output.
const bool registered = rytest::useSharedDisplay();

// Indexed as row * 2 + column: top left, top right, bottom left, bottom right. fillQuadrants and
// showsQuadrants both rely on this order.
constexpr Rgb kQuadrants[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};

// Fills the surface with four quadrants: red, green (top), blue, white.
void fillQuadrants(const viz::Surface &surface) {
    for (int32_t y = 0; y < surface.height; ++y) {
        // The stride counts bytes and may be larger than width * 4, so the row is found from the
        // byte pointer and only then cast to 32-bit pixels.
        auto *row = reinterpret_cast<uint32_t *>(surface.pixels +
                                                 static_cast<ptrdiff_t>(y) * surface.stride);
        for (int32_t x = 0; x < surface.width; ++x) {
            // In a 320 x 240 surface the pixel (200, 130) gives 2 for 130 >= 120 plus 1 for 200 >=
            // 160, so index 3, white. With an odd size the middle row or column belongs to the
            // lower or right half.
            const int quadrant =
                (y >= surface.height / 2 ? 2 : 0) + (x >= surface.width / 2 ? 1 : 0);
            row[x] = kQuadrants[quadrant];
        }
    }
}

// Writes one colour to the visible width of every row and leaves bytes beyond it, up to the
// stride, untouched.
void fill(const viz::Surface &surface, Rgb colour) {
    for (int32_t y = 0; y < surface.height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(surface.pixels +
                                                 static_cast<ptrdiff_t>(y) * surface.stride);
        std::fill(row, row + surface.width, colour);
    }
}

// Draws the quadrants at the size the driver asks for.
int32_t drawQuadrants(viz::VideoOutput &output) {
    int32_t width = 0;
    int32_t height = 0;
    // The picture size of 1 x 1 is a dummy: the tests expect the window's size back whatever is
    // passed here.
    output.targetSize(1, 1, width, height);
    const viz::Surface surface = output.beginFrame(width, height);
    // A surface without pixels means beginFrame refused, so endFrame is not called. The failure
    // tests wait for this one code, whether beginFrame or endFrame was the call that noticed the
    // loss.
    if (surface.pixels == nullptr) {
        return RY_E_NO_DISPLAY;
    }
    fillQuadrants(surface);
    return output.endFrame();
}

// True when the window shows the quadrants at its size width x height. The
// output's put is not waited for: a check that it shows waits until it does.
bool showsQuadrants(TestWindow &window, int width, int height) {
    // Samples the middle of each quadrant, away from the colour edges: at 320 x 240 that is x 80
    // and 240, y 60 and 180.
    const int xs[2] = {width / 4, width * 3 / 4};
    const int ys[2] = {height / 4, height * 3 / 4};
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks the column and q / 2 the row, so q = 2 reads (80, 180) in a 320 x 240 window
        // and wants blue. The tolerance is 0 because no video coding lies between the fill and the
        // window.
        if (!closeTo(window.pixel(xs[q % 2], ys[q / 2]), kQuadrants[q], 0)) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<viz::VideoOutput> open(Window window, int32_t &status, bool sharedMemory = true) {
    return viz::createX11Output(window, viz::X11OutputOptions{sharedMemory}, &status);
}

// The parameter chooses how images reach the server: true for shared memory, false for XPutImage.
// Each TEST_P below runs once with either.
class X11OutputTest : public testing::TestWithParam<bool> {};

TEST_P(X11OutputTest, ShowsTheSurfaceInTheWindow) {
    TestWindow window(0, 0, 320, 240);
    ASSERT_TRUE(window.ok());
    int32_t status = 1;
    auto output = open(window.id(), status, GetParam());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(status, RY_OK);
    EXPECT_TRUE(output->showsPictures());

    int32_t width = 0;
    int32_t height = 0;
    output->targetSize(1920, 1080, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    const viz::Surface surface = output->beginFrame(width, height);
    ASSERT_NE(surface.pixels, nullptr);
    EXPECT_EQ(surface.width, 320);
    EXPECT_EQ(surface.height, 240);
    EXPECT_GE(surface.stride, 320 * 4);
    fillQuadrants(surface);
    EXPECT_EQ(output->endFrame(), RY_OK);
    EXPECT_TRUE(waitUntil([&] { return showsQuadrants(window, 320, 240); }));

    // A smaller surface than the window is put at its top left corner.
    const viz::Surface small = output->beginFrame(100, 50);
    ASSERT_NE(small.pixels, nullptr);
    fill(small, 0xff00ff);
    EXPECT_EQ(output->endFrame(), RY_OK);
    EXPECT_TRUE(waitUntil([&] { return window.pixel(99, 49) == 0xff00ffu; }));
    // The first pixel diagonally outside the 100 x 50 surface. It lies in the top left quadrant of
    // the earlier picture, so it must still be red.
    EXPECT_EQ(window.pixel(100, 50), kQuadrants[0]);
}

TEST_P(X11OutputTest, FollowsResizesAndReportsThem) {
    TestWindow window(0, 0, 320, 240);
    ASSERT_TRUE(window.ok());
    int32_t status = 1;
    auto output = open(window.id(), status, GetParam());
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(drawQuadrants(*output), RY_OK);
    // Drawing must not count as an event, or a caller that redraws whenever pollEvents returns
    // true would never come to rest.
    EXPECT_FALSE(output->pollEvents());

    window.resize(640, 360);
    // The resize is made on the test's connection and reaches the output later as an event, so the
    // new size is asked for only once pollEvents has reported it.
    ASSERT_TRUE(waitUntil([&] { return output->pollEvents(); }));
    int32_t width = 0;
    int32_t height = 0;
    output->targetSize(1, 1, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    ASSERT_EQ(drawQuadrants(*output), RY_OK);
    EXPECT_TRUE(waitUntil([&] { return showsQuadrants(window, 640, 360); }));

    // Now smaller than before. The sample points, such as (150, 75), all lie in the red quadrant
    // of the 640 x 360 picture, so the old picture left in place would not pass.
    window.resize(200, 100);
    ASSERT_TRUE(waitUntil([&] { return output->pollEvents(); }));
    ASSERT_EQ(drawQuadrants(*output), RY_OK);
    EXPECT_TRUE(waitUntil([&] { return showsQuadrants(window, 200, 100); }));
}

TEST_P(X11OutputTest, ReportsExposures) {
    TestWindow window(0, 0, 160, 120);
    ASSERT_TRUE(window.ok());
    int32_t status = 1;
    auto output = open(window.id(), status, GetParam());
    ASSERT_NE(output, nullptr);
    // Uses up the events left from opening, so that the true awaited at the end comes from the
    // exposure made here.
    waitUntil([&] { return !output->pollEvents(); });
    // Clearing with exposures is what the server does when a covering
    // window goes away.
    XClearArea(window.display(), window.id(), 0, 0, 0, 0, True);
    // Xlib buffers requests; XSync sends them and waits until the server has handled them.
    XSync(window.display(), False);
    EXPECT_TRUE(waitUntil([&] { return output->pollEvents(); }));
}

// Unmapped or covered whole, the window is not visible; shown again, it
// asks for a redraw.
TEST(X11OutputVisibility, UnmappedOrCoveredWindowsAreNotVisible) {
    TestWindow window(0, 0, 160, 120);
    ASSERT_TRUE(window.ok());
    int32_t status = 1;
    auto output = open(window.id(), status);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->visible());
    // Events from opening must be gone before the unmapping, or they could pass for the redraw
    // request expected after the window is mapped again.
    waitUntil([&] { return !output->pollEvents(); });

    XUnmapWindow(window.display(), window.id());
    XSync(window.display(), False);
    EXPECT_TRUE(waitUntil([&] { return !output->visible(); }));
    XMapWindow(window.display(), window.id());
    XSync(window.display(), False);
    EXPECT_TRUE(waitUntil([&] { return output->visible(); }));
    EXPECT_TRUE(waitUntil([&] { return output->pollEvents(); }));
    {
        // At 200 x 160 from the same corner it hides all of the 160 x 120 window. It lasts until
        // the end of the block, which uncovers the window again.
        TestWindow cover(0, 0, 200, 160);
        ASSERT_TRUE(cover.ok());
        EXPECT_TRUE(waitUntil([&] { return !output->visible(); }));
        // Emptied while still covered, so that the redraw request checked after the block stems
        // from the uncovering.
        waitUntil([&] { return !output->pollEvents(); });
    }
    EXPECT_TRUE(waitUntil([&] { return output->visible(); }));
    EXPECT_TRUE(waitUntil([&] { return output->pollEvents(); }));
}

INSTANTIATE_TEST_SUITE_P(Images, X11OutputTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ within the suite.
                             return param.param ? "SharedMemory" : "XPutImage";
                         });

TEST(X11OutputImages, WindowWithA32BitVisual) {
    TestWindow window(0, 0, 200, 100, nullptr, 32);
    ASSERT_TRUE(window.ok()) << "no 32-bit TrueColor visual";
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "XPutImage");
        // Wipes the picture of the round before; otherwise the XPutImage round could pass on what
        // shared memory had drawn. The assertion after it confirms that the quadrants are gone.
        XClearWindow(window.display(), window.id());
        ASSERT_FALSE(showsQuadrants(window, 200, 100));
        int32_t status = 1;
        auto output = open(window.id(), status, sharedMemory);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(drawQuadrants(*output), RY_OK);
        EXPECT_TRUE(waitUntil([&] { return showsQuadrants(window, 200, 100); }));
    }
}

TEST(X11OutputImages, ServerWithoutSharedMemory) {
    // The false starts Xvfb with its MIT-SHM extension switched off. The output is then opened
    // without options and must still get its picture across.
    rytest::XvfbServer server("640x480x24", false);
    ASSERT_FALSE(server.name().empty());
    TestWindow window(0, 0, 320, 240, server.name().c_str());
    ASSERT_TRUE(window.ok());
    // Locals are destroyed in reverse order, so the output closes first, then DISPLAY is restored,
    // and the server stops last.
    rytest::DisplayOverride display(server.name());
    int32_t status = 1;
    auto output = viz::createX11Output(window.id(), &status);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(drawQuadrants(*output), RY_OK);
    EXPECT_TRUE(waitUntil([&] { return showsQuadrants(window, 320, 240); }));
}

TEST(X11OutputOpen, RefusesWindowsThatDoNotExistAndUnreachableDisplays) {
    TestWindow destroyed(0, 0, 10, 10);
    ASSERT_TRUE(destroyed.ok());
    // The id belonged to a real window, so it is well formed but names nothing once the window is
    // destroyed.
    const Window gone = destroyed.id();
    destroyed.destroy();

    struct Case {
        const char *name;
        const char *display;  // null: the shared server
        // X ids fit in 32 bits; the wider type lets the table hold one that does not.
        uint64_t window;
    };
    const Case cases[] = {
        {"window 0", nullptr, 0},
        {"destroyed window", nullptr, gone},
        {"id never used", nullptr, 0x1ffffff0},
        {"id wider than 32 bits", nullptr, 0x100000000ull | gone},
        {"no server at the display", ":4711", gone},
        {"DISPLAY empty", "", gone},
    };
    const int hostErrors = rytest::processXErrors();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round only: its destructor puts DISPLAY back before the next case, and a
        // null display leaves the variable alone.
        std::unique_ptr<rytest::DisplayOverride> display;
        if (c.display != nullptr) {
            display = std::make_unique<rytest::DisplayOverride>(c.display);
        }
        int32_t status = 1;
        EXPECT_EQ(viz::createX11Output(c.window, &status), nullptr);
        EXPECT_EQ(status, RY_E_NO_DISPLAY);
    }
    // The driver's X errors never reach the process's handler.
    EXPECT_EQ(rytest::processXErrors(), hostErrors);

    // A null status pointer is allowed.
    EXPECT_EQ(viz::createX11Output(0x1ffffff0, nullptr), nullptr);
}

TEST(X11OutputOpen, LeavesTheHostsErrorHandlingAlone) {
    TestWindow window(0, 0, 10, 10);
    ASSERT_TRUE(window.ok());
    int32_t status = 1;
    auto output = viz::createX11Output(window.id(), &status);
    ASSERT_NE(output, nullptr);
    // An error on the host's own connection still reaches its handler.
    const int before = rytest::processXErrors();
    // Mapping an id that names no window makes the server send an error on the test's own
    // connection. Errors arrive asynchronously, so the count is read only after XSync.
    XMapWindow(window.display(), 0x1ffffff0);
    XSync(window.display(), False);
    EXPECT_EQ(rytest::processXErrors(), before + 1);
}

TEST(X11OutputOpen, RefusesAVisualWithOtherPixels) {
    // A screen of depth 16. The server can be reached and the window exists, so the refusal must
    // be RY_E_NOT_SUPPORTED, not RY_E_NO_DISPLAY.
    rytest::XvfbServer server("640x480x16");
    ASSERT_FALSE(server.name().empty());
    TestWindow window(0, 0, 64, 64, server.name().c_str());
    ASSERT_TRUE(window.ok());
    rytest::DisplayOverride display(server.name());
    int32_t status = 1;
    EXPECT_EQ(viz::createX11Output(window.id(), &status), nullptr);
    EXPECT_EQ(status, RY_E_NOT_SUPPORTED);
}

TEST(X11OutputFailure, WindowDestroyedWhilePlaying) {
    TestWindow window(0, 0, 160, 120);
    ASSERT_TRUE(window.ok());
    int32_t status = 1;
    auto output = viz::createX11Output(window.id(), &status);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(drawQuadrants(*output), RY_OK);
    const int hostErrors = rytest::processXErrors();

    window.destroy();
    // Noticed at the latest when the next picture fails to go out; from
    // then on the driver hands out no surface.
    EXPECT_TRUE(waitUntil([&] {
        output->pollEvents();
        return drawQuadrants(*output) == RY_E_NO_DISPLAY;
    }));
    // The loss is final: later calls are refused in the same way, and the X errors it caused stay
    // out of the process's handler.
    EXPECT_EQ(output->beginFrame(160, 120).pixels, nullptr);
    EXPECT_EQ(output->endFrame(), RY_E_NO_DISPLAY);
    EXPECT_EQ(rytest::processXErrors(), hostErrors);
}

TEST(X11OutputFailure, ServerGoneWhilePlaying) {
    rytest::XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    Window id = 0;
    {
        // The window outlives the test's connection to that server, so that
        // only the driver is connected when the server goes.
        TestWindow window(0, 0, 160, 120, server.name().c_str());
        ASSERT_TRUE(window.ok());
        id = window.id();
        window.disconnectKeepingWindow();
    }
    // setenv copies the name, so DISPLAY still holds it after stop() has cleared the server's own.
    // The last createX11Output therefore looks for the stopped server.
    rytest::DisplayOverride display(server.name());
    int32_t status = 1;
    auto output = viz::createX11Output(id, &status);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(drawQuadrants(*output), RY_OK);

    // Returns only after the Xvfb process has been reaped, so the connection's other end is gone
    // before the presenter starts.
    server.stop();
    // Noticed on a thread of its own, as a port's presenter would; the
    // driver is then destroyed on another thread, as by closing the port. A
    // lock left behind by the lost connection would hang here.
    bool noticed = false;
    bool stillRefused = false;
    std::thread presenter([&] {
        noticed = waitUntil([&] {
            output->pollEvents();
            return drawQuadrants(*output) == RY_E_NO_DISPLAY;
        });
        // With the connection lost, pollEvents must not ask for a redraw, as there is nothing left
        // to draw on.
        stillRefused = !output->pollEvents() && output->beginFrame(16, 16).pixels == nullptr;
    });
    presenter.join();
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(stillRefused);
    output.reset();

    EXPECT_EQ(viz::createX11Output(id, &status), nullptr);
    EXPECT_EQ(status, RY_E_NO_DISPLAY);
}

TEST(X11OutputThreads, SeveralOutputsOnTheirOwnThreads) {
    constexpr int kWindows = 6;
    constexpr Rgb kColours[kWindows] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff};
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (int i = 0; i < kWindows; ++i) {
        // Three columns, 200 pixels apart: window 4 lands at (200, 200). At 160 x 120 the windows
        // never overlap, so none hides another's pixels.
        windows.push_back(std::make_unique<TestWindow>((i % 3) * 200, (i / 3) * 200, 160, 120));
        ASSERT_TRUE(windows.back()->ok());
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWindows; ++i) {
        // i is captured by value because the loop goes on changing it; the rest is shared by
        // reference and stays alive until the joins.
        threads.emplace_back([&, i] {
            int32_t status = 1;
            auto output = viz::createX11Output(windows[i]->id(), &status);
            if (output == nullptr) {
                failures.fetch_add(1);
                return;
            }
            for (int frame = 0; frame < 30; ++frame) {
                output->pollEvents();
                int32_t width = 0;
                int32_t height = 0;
                output->targetSize(1, 1, width, height);
                const viz::Surface surface = output->beginFrame(width, height);
                if (surface.pixels == nullptr) {
                    failures.fetch_add(1);
                    return;
                }
                // Frames alternate between black and the window's colour. The last, 29, is odd and
                // leaves the colour standing for the final check; an odd number of frames would
                // end on black.
                fill(surface, frame % 2 == 0 ? 0 : kColours[i]);
                if (output->endFrame() != RY_OK) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < kWindows; ++i) {
        const Rgb shown = windows[i]->pixel(80, 60);
        EXPECT_EQ(shown, kColours[i]) << "window " << i << " shows " << describe(shown);
    }
}

}  // namespace
