/*
 * Builds a top X window with one child window per tile, then turns X events into layout changes
 * and flags for the caller. Create makes and maps the windows, and Poll drains the event queue
 * without blocking. A key, a double-click or a resize changes enlarged_ or the stored size and
 * then runs Layout, which asks Tile for each rectangle and moves, maps or unmaps the child windows
 * to match. The caller has to keep calling Poll, since nothing here reacts to input or resizes
 * otherwise.
 */
#include "WallWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int kGap = 2;  // pixels between tiles
constexpr unsigned long kDoubleClickMs = 400;

// The tool's own requests only: the players' connections handle their errors
// themselves. Xlib's default handler would end the tool on a BadWindow.
int ignoreError(Display *, XErrorEvent *) { return 0; }

}  // namespace

std::unique_ptr<WallWindow> WallWindow::Create(int count, int width, int height,
                                               const std::string &title, std::string &error) {
    // The constructor is private, so make_unique cannot reach it. An early return is fine because
    // the destructor copes with a null display_.
    std::unique_ptr<WallWindow> self(new WallWindow());
    self->display_ = XOpenDisplay(nullptr);
    if (!self->display_) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    Display *display = self->display_;
    XSetErrorHandler(ignoreError);
    const int screen = DefaultScreen(display);
    // One missing dimension replaces both: a 1920 x 1080 screen gives 1728 x 972.
    if (width <= 0 || height <= 0) {
        width = DisplayWidth(display, screen) * 9 / 10;
        height = DisplayHeight(display, screen) * 9 / 10;
    }
    self->width_ = width;
    self->height_ = height;
    const unsigned long black = BlackPixel(display, screen);
    self->window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        0, black, black);
    XStoreName(display, self->window_, title.c_str());
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    self->deleteAtom_ = deleteAtom;
    // With this protocol set, the window manager's close button arrives as a ClientMessage that
    // Poll turns into quit, instead of the connection being cut.
    XSetWMProtocols(display, self->window_, &deleteAtom, 1);
    // Selected before the window is mapped, or the MapNotify awaited below could be missed.
    XSelectInput(display, self->window_, StructureNotifyMask | KeyPressMask);
    self->rects_ = GridTiles(count, width, height, kGap);
    for (const TileRect &rect : self->rects_) {
        const Window tile = XCreateSimpleWindow(
            display, self->window_, rect.x, rect.y, static_cast<unsigned>(rect.width),
            static_cast<unsigned>(rect.height), 0, black, black);
        // Keys go on to the top window; clicks and exposures are the tile's.
        XSelectInput(display, tile, ButtonPressMask | ExposureMask);
        self->tiles_.push_back(tile);
    }
    self->gc_ = XCreateGC(display, self->window_, 0, nullptr);
    XSetForeground(display, self->gc_, WhitePixel(display, screen));
    XMapSubwindows(display, self->window_);
    XMapWindow(display, self->window_);
    XFlush(display);

    // Play only into mapped windows, so that the first pictures show.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        // Takes only the top window's MapNotify off the queue, so other events stay there for
        // Poll. If none comes within five seconds, the window is returned anyway.
        if (XCheckTypedWindowEvent(display, self->window_, MapNotify, &event))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return self;
}

WallWindow::~WallWindow() {
    if (!display_)
        return;
    if (gc_)
        XFreeGC(display_, gc_);
    // Destroying the top window destroys its tiles too, so they are not freed one by one.
    if (window_)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

// While a tile is enlarged the others get an empty rectangle, which Layout reads as "unmap". In
// the grid the index is not checked and must be valid.
TileRect WallWindow::Tile(int index) const {
    if (enlarged_ >= 0)
        return index == enlarged_ ? TileRect{0, 0, width_, height_} : TileRect{};
    return rects_[static_cast<size_t>(index)];
}

void WallWindow::Layout() {
    // Must come before the loop, because Tile reads rects_ in grid mode.
    rects_ = GridTiles(static_cast<int>(tiles_.size()), width_, height_, kGap);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const TileRect rect = Tile(static_cast<int>(i));
        if (rect.width == 0) {
            XUnmapWindow(display_, tiles_[i]);
            continue;
        }
        XMoveResizeWindow(display_, tiles_[i], rect.x, rect.y, static_cast<unsigned>(rect.width),
                          static_cast<unsigned>(rect.height));
        XMapWindow(display_, tiles_[i]);
    }
    XFlush(display_);
}

// With tile 2 enlarged, Toggle(2) returns to the grid, while Toggle(4) switches straight to tile
// 4. Either way the index becomes the one a bare Enter acts on.
void WallWindow::Toggle(int index) {
    if (index < 0 || index >= static_cast<int>(tiles_.size()))
        return;
    enlarged_ = enlarged_ == index ? -1 : index;
    selected_ = index;
    Layout();
}

// The event is passed as void * so that the header needs no Xlib types.
void WallWindow::OnKey(void *raw, Events &events) {
    auto *event = static_cast<XKeyEvent *>(raw);
    char text[8] = {};
    KeySym key = NoSymbol;
    XLookupString(event, text, sizeof text - 1, &key, nullptr);
    const int count = static_cast<int>(tiles_.size());
    if (key == XK_q || key == XK_Q) {
        events.quit = true;
    } else if (key == XK_Return || key == XK_KP_Enter) {
        if (!digits_.empty()) {
            // digits_ holds one to three decimal digits here, so stoi cannot throw.
            const int number = std::stoi(digits_);
            digits_.clear();
            // A typed number only enlarges: Toggle on the tile already enlarged would shrink it.
            if (number >= 1 && number <= count && enlarged_ != number - 1)
                Toggle(number - 1);
        } else {
            Toggle(enlarged_ >= 0 ? enlarged_ : selected_);
        }
        events.layout = true;
    } else if (key == XK_Escape) {
        digits_.clear();
        if (enlarged_ >= 0) {
            Toggle(enlarged_);
            events.layout = true;
        }
    } else if (key >= XK_0 && key <= XK_9) {
        // With up to nine tiles a digit alone is the tile; else Enter ends the number.
        digits_ += static_cast<char>('0' + (key - XK_0));
        // Keeps the last three digits: typing 1, 2, 3, 4 leaves "234".
        if (digits_.size() > 3)
            digits_.erase(0, 1);
        // Here a digit does toggle, so pressing it again goes back to the grid; 0 matches no tile.
        if (count <= 9) {
            const int number = static_cast<int>(key - XK_0);
            digits_.clear();
            if (number >= 1 && number <= count) {
                Toggle(number - 1);
                events.layout = true;
            }
        }
    }
}

WallWindow::Events WallWindow::Poll() {
    Events events;
    // XPending also flushes queued requests, and XNextEvent cannot block while it reports events.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case ClientMessage:
            if (static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_)
                events.quit = true;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) {
                window_ = 0;  // destroyed from outside: nothing left to destroy
                events.quit = true;
            }
            break;
        case ConfigureNotify:
            // ConfigureNotify also comes when the window merely moves; comparing sizes avoids a
            // needless layout then.
            if (event.xconfigure.window == window_ &&
                (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
                width_ = event.xconfigure.width;
                height_ = event.xconfigure.height;
                Layout();
                events.layout = true;
            }
            break;
        case KeyPress:
            OnKey(&event.xkey, events);
            break;
        case ButtonPress: {
            const auto tile = std::find(tiles_.begin(), tiles_.end(), event.xbutton.window);
            if (event.xbutton.button != Button1 || tile == tiles_.end())
                break;
            const int index = static_cast<int>(tile - tiles_.begin());
            const unsigned long time = event.xbutton.time;
            // Clicks on one tile at 1000 and 1350 ms are 350 apart and toggle it; at 1000 and 1450
            // the second only starts a new pair.
            if (index == lastClickTile_ && time - lastClick_ <= kDoubleClickMs) {
                Toggle(index);
                events.layout = true;
                // Forgets the pair, so a quick third click does not toggle the tile straight back.
                lastClickTile_ = -1;
            } else {
                selected_ = index;
                lastClickTile_ = index;
                lastClick_ = time;
            }
            break;
        }
        case Expose: {
            const auto tile = std::find(tiles_.begin(), tiles_.end(), event.xexpose.window);
            // count is how many Expose events still follow for this window; waiting for 0 reports
            // the tile once per series.
            if (event.xexpose.count == 0 && tile != tiles_.end())
                events.exposed.push_back(static_cast<int>(tile - tiles_.begin()));
            break;
        }
        default:
            break;
        }
    }
    return events;
}

// Clears the tile to its black background, then draws in white with the baseline 16 pixels down.
// The text is not kept, so it has to be written again after the tile is exposed.
void WallWindow::WriteOnTile(int index, const std::string &text) {
    const Window tile = tiles_[static_cast<size_t>(index)];
    XClearWindow(display_, tile);
    XDrawString(display_, tile, gc_, 6, 16, text.c_str(), static_cast<int>(text.size()));
    XFlush(display_);
}
