#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The tool's own requests only: the player's connections handle their
// errors themselves. Xlib's default handler would end the tool with status
// 1 on the BadWindow of a window someone else destroyed.
int ignoreError(Display *, XErrorEvent *) { return 0; }

// The largest size of the picture's shape that fits the screen, with room
// for a frame around it.
void fitScreen(Display *display, int screen, unsigned &width, unsigned &height) {
    const double room = 0.9;
    const double across = room * DisplayWidth(display, screen) / width;
    const double down = room * DisplayHeight(display, screen) / height;
    const double scale = std::min({1.0, across, down});
    width = std::max(1u, static_cast<unsigned>(width * scale));
    height = std::max(1u, static_cast<unsigned>(height * scale));
}

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Create(int width, int height, const std::string &title,
                                               std::string &error) {
    std::unique_ptr<HostWindow> self(new HostWindow());
    self->display_ = XOpenDisplay(nullptr);
    if (!self->display_) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    Display *display = self->display_;
    XSetErrorHandler(ignoreError);
    const int screen = DefaultScreen(display);
    auto w = static_cast<unsigned>(width > 0 ? width : 640);
    auto h = static_cast<unsigned>(height > 0 ? height : 360);
    fitScreen(display, screen, w, h);
    self->window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, self->window_, title.c_str());
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    self->deleteAtom_ = deleteAtom;
    XSetWMProtocols(display, self->window_, &deleteAtom, 1);
    XSelectInput(display, self->window_, StructureNotifyMask);
    XMapWindow(display, self->window_);
    XFlush(display);

    // Play only into a mapped window, so that the first pictures show.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, self->window_, MapNotify, &event))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return self;
}

HostWindow::~HostWindow() {
    if (!display_)
        return;
    if (window_)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool HostWindow::Poll() {
    bool open = true;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_)
            open = false;
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            window_ = 0;  // destroyed from outside: nothing left to destroy
            open = false;
        }
    }
    return open;
}
