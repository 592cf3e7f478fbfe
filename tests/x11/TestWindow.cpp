/*
 * Opens an X connection of its own, maps a window on it and reads single pixels back, with helpers
 * to compare colours and to poll for a condition. The constructor reports failure through ok()
 * rather than by throwing, so callers check that first. Requests are followed by XSync, so the
 * server has handled them when a method returns.
 */
#include "TestWindow.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace rytest {

bool closeTo(Rgb actual, Rgb expected, int tolerance) {
    // Blue, green and red are compared separately: 0xf01010 against 0xff0000 differs by 16, 16 and
    // 15 and passes with a tolerance of 48.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xff);
        const int e = static_cast<int>((expected >> shift) & 0xff);
        if (std::abs(a - e) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string describe(Rgb colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", colour & 0xffffffu);
    return text;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of zero.
// It is called repeatedly and must bear that.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TestWindow::TestWindow(int x, int y, int width, int height, const char *display, int depth) {
    // The server may hang up on a connection made just as other clients go
    // (the previous test's); a host would simply try again.
    waitUntil([&] { return (display_ = XOpenDisplay(display)) != nullptr; },
              std::chrono::seconds(2));
    if (display_ == nullptr) {
        return;
    }
    const int screen = DefaultScreen(display_);
    if (depth == 32) {
        XVisualInfo info{};
        if (XMatchVisualInfo(display_, screen, 32, TrueColor, &info) == 0) {
            return;
        }
        // A visual other than the parent's needs its own colormap and an explicit border pixel;
        // with the inherited defaults the server answers BadMatch.
        XSetWindowAttributes attributes{};
        attributes.colormap =
            XCreateColormap(display_, RootWindow(display_, screen), info.visual, AllocNone);
        window_ = XCreateWindow(display_, RootWindow(display_, screen), x, y,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 32,
                                InputOutput, info.visual, CWColormap | CWBorderPixel | CWBackPixel,
                                &attributes);
    } else {
        window_ =
            XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                BlackPixel(display_, screen), BlackPixel(display_, screen));
    }
    // Selected before mapping, or the MapNotify awaited below could be missed.
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    waitUntil([&] { return XCheckTypedWindowEvent(display_, window_, MapNotify, &event) != 0; });
    XSync(display_, False);
}

TestWindow::~TestWindow() {
    if (display_ != nullptr) {
        destroy();
        XCloseDisplay(display_);
    }
}

void TestWindow::resize(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void TestWindow::destroy() {
    if (window_ != 0) {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        // Makes a second call, or the destructor after an explicit destroy(), do nothing; ok() is
        // false from here on.
        window_ = 0;
    }
}

// RetainPermanent keeps the window alive when the connection closes. window_ keeps its value, so
// id() still names the window, while the null display_ stops the destructor from touching it.
void TestWindow::disconnectKeepingWindow() {
    if (display_ != nullptr) {
        XSetCloseDownMode(display_, RetainPermanent);
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

Rgb TestWindow::pixel(int x, int y) {
    XSync(display_, False);
    XImage *image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xff000000u;  // matches no colour
    }
    // In a 32-bit window the top byte is alpha, which is not part of an Rgb.
    const Rgb colour = static_cast<Rgb>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return colour;
}

}  // namespace rytest
