/*
 * Opens an X11 window for the library to play into and tells when it is gone. Create returns after
 * the window is mapped or a wait has run out; from then on the owner calls Poll regularly, which
 * empties the event queue and looks for a close.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

std::unique_ptr<HostWindow> HostWindow::Create(int width, int height, const std::string &title,
                                               std::string &error) {
    std::unique_ptr<HostWindow> self(new HostWindow());
    self->display_ = XOpenDisplay(nullptr);
    if (!self->display_) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    Display *display = self->display_;
    const int screen = DefaultScreen(display);
    const auto w = static_cast<unsigned>(width > 0 ? width : 640);
    const auto h = static_cast<unsigned>(height > 0 ? height : 360);
    self->window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, self->window_, title.c_str());
    // Asks the window manager to send a message on close; without it, closing would usually cut
    // the X connection and end the tool.
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    self->deleteAtom_ = deleteAtom;
    XSetWMProtocols(display, self->window_, &deleteAtom, 1);
    // Selects the MapNotify awaited below and the DestroyNotify that Poll looks for.
    XSelectInput(display, self->window_, StructureNotifyMask);
    XMapWindow(display, self->window_);
    XFlush(display);

    // Play only into a mapped window, so that the first pictures show.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent event;
    // Takes just the MapNotify out of the queue and leaves other events for Poll. After five
    // seconds the window is returned even if unmapped.
    while (std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, self->window_, MapNotify, &event)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return self;
}

HostWindow::~HostWindow() {
    // The display is null when Create failed to open it.
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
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
        if (event.type == DestroyNotify) open = false;
    }
    return open;
}
