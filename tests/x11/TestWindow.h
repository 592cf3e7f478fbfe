// TestWindow.h - a window the test plays into, on a connection of the
// test's own (as a host has), and what the test reads back from it.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace rytest {

// A colour as 0xRRGGBB.
using Rgb = uint32_t;

// True when every channel of `actual` is within `tolerance` of `expected`.
bool closeTo(Rgb actual, Rgb expected, int tolerance = 48);

std::string describe(Rgb colour);

// Polls `done` until it holds or `timeout` passes; generous by default, as
// the tests run on loaded machines.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

class TestWindow {
public:
    // A mapped top-level window at (x, y) on `display` (null: DISPLAY), of
    // the screen's default visual, or of a 32-bit TrueColor one (as
    // compositing desktops give windows with alpha) with depth 32. ok() is
    // false when the display cannot be opened or has no such visual.
    TestWindow(int x, int y, int width, int height, const char *display = nullptr, int depth = 0);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    bool ok() const { return window_ != 0; }
    Window id() const { return window_; }
    Display *display() const { return display_; }

    void resize(int width, int height);
    void destroy();

    // Closes the test's connection but leaves the window on the server.
    void disconnectKeepingWindow();

    // The colour shown at (x, y) of the window.
    Rgb pixel(int x, int y);

private:
    Display *display_ = nullptr;
    Window window_ = 0;
};

}  // namespace rytest
