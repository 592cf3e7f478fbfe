#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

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

struct HostWindow::Native {
    Display *display = nullptr;
    Window window = 0;
    Atom deleteAtom = 0;
};

HostWindow::HostWindow(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<HostWindow> HostWindow::Create(int width, int height, const std::string &title,
                                               std::string &error) {
    auto self = std::make_unique<Native>();
    self->display = XOpenDisplay(nullptr);
    if (!self->display) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    Display *display = self->display;
    XSetErrorHandler(ignoreError);
    const int screen = DefaultScreen(display);
    auto w = static_cast<unsigned>(width > 0 ? width : 640);
    auto h = static_cast<unsigned>(height > 0 ? height : 360);
    fitScreen(display, screen, w, h);
    self->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                       BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, self->window, title.c_str());
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    self->deleteAtom = deleteAtom;
    XSetWMProtocols(display, self->window, &deleteAtom, 1);
    XSelectInput(display, self->window, StructureNotifyMask);
    XMapWindow(display, self->window);
    XFlush(display);

    // Play only into a mapped window, so that the first pictures show.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, self->window, MapNotify, &event))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::unique_ptr<HostWindow>(new HostWindow(std::move(self)));
}

HostWindow::~HostWindow() {
    if (native_->window)
        XDestroyWindow(native_->display, native_->window);
    XCloseDisplay(native_->display);
}

uint32_t HostWindow::Id() const { return static_cast<uint32_t>(native_->window); }

bool HostWindow::Poll() {
    bool open = true;
    while (XPending(native_->display) > 0) {
        XEvent event;
        XNextEvent(native_->display, &event);
        if (event.type == ClientMessage &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == native_->deleteAtom)
            open = false;
        if (event.type == DestroyNotify && event.xdestroywindow.window == native_->window) {
            native_->window = 0;  // destroyed from outside: nothing left to destroy
            open = false;
        }
    }
    return open;
}
