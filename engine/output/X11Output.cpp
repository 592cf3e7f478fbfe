// The X11 window driver: pictures at the window's current size, put on the
// host's window through a connection of the driver's own. The events it asks
// for on the host's window (structure, exposure and visibility) are ones any
// number of clients may select, so the host's own event handling is
// untouched. While the window is unmapped or covered whole it is not
// visible(), and shown again it asks for a redraw.
#include "engine/output/X11Output.h"

#include "engine/log/EngineLog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <utility>

#include "VEDAVizozuDefs.h"
#include "engine/output/X11Image.h"
#include "engine/output/XlibConnection.h"

namespace viz {
namespace {

// Surface pixels are little-endian 0x00RRGGBB words: the window must take
// exactly those, 32 bits per pixel.
bool takesSurfacePixels(Display *display, const XWindowAttributes &attributes) {
    const Visual *visual = attributes.visual;
    if (visual == nullptr || visual->c_class != TrueColor ||
        (attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
        return false;
    }
    // Depth alone does not tell the pixel size: a server may keep depth 24 in 24 or in 32 bits per
    // pixel, and only its pixmap formats say which.
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == attributes.depth) {
            found = formats[i].bits_per_pixel == 32;
        }
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return found;
}

// Lets a caller draw into an image between beginFrame() and endFrame() and puts it on the host's
// window. visible(), targetSize() and pollEvents() first read the events that have arrived,
// through handleEvents(), so each answers from the newest known window state. Once the window is
// destroyed or the connection is lost, usable() stays false and frames are refused.
class X11Output final : public VideoOutput {
public:
    // Size and map state start from attributes read after the events were selected; later events
    // only correct them. A mapped window below an unmapped parent (IsUnviewable) counts as mapped
    // here.
    X11Output(std::unique_ptr<XlibConnection> connection, Window window,
              const XWindowAttributes &attributes, GC gc, bool sharedMemory)
        : connection_(std::move(connection)),
          window_(window),
          visual_(attributes.visual),
          depth_(attributes.depth),
          width_(attributes.width),
          height_(attributes.height),
          mapped_(attributes.map_state != IsUnmapped),
          gc_(gc),
          sharedMemory_(sharedMemory) {}

    // The image and the GC both belong to the connection, so they go first, while the display is
    // still open.
    ~X11Output() override {
        image_.reset();
        XFreeGC(connection_->display(), gc_);
    }

    bool showsPictures() const override { return true; }

    bool visible() override {
        handleEvents();
        return mapped_ && !covered_;
    }

    // The two unnamed arguments are ignored: pictures are made at the window's own size.
    void targetSize(int32_t, int32_t, int32_t &width, int32_t &height) override {
        handleEvents();
        width = width_;
        height = height_;
    }

    // An image is kept from frame to frame and replaced only when the size differs. The old one is
    // released before the new one is made, so two are not held at once. An empty Surface means
    // there is nothing to draw into.
    Surface beginFrame(int32_t width, int32_t height) override {
        if (!usable() || width <= 0 || height <= 0) {
            return {};
        }
        if (image_ == nullptr || image_->width() != width || image_->height() != height) {
            image_.reset();
            image_ = X11Image::create(*connection_, visual_, depth_, width, height, sharedMemory_);
            if (image_ == nullptr) {
                return {};
            }
        }
        // The server may still be reading a shared image from the last endFrame(); drawing into it
        // now could show a mix of two pictures.
        image_->waitUntilRead();
        return Surface{image_->pixels(), width, height, image_->stride()};
    }

    int32_t endFrame() override {
        if (!usable() || image_ == nullptr) {
            return RY_E_NO_DISPLAY;
        }
        int error = image_->put(window_, gc_);
        // Process memory is tried only where it can help: not for a window that is gone, a lost
        // connection or an image that was not shared. The error may stem from an earlier shared
        // put, but the current picture is sent again either way.
        if (error != 0 && image_->shared() && usable() && !windowGone(error)) {
            // The server took the segment but fails to read it: go on
            // without shared memory.
            engineLog(kLogWarning, "X11Output::endFrame",
                      "MIT-SHM put failed (X error %d): going on without shared memory", error);
            // Cleared for good, so that images made after a resize do not try shared memory again.
            sharedMemory_ = false;
            error = putInProcessMemory();
        }
        if (windowGone(error)) {
            gone_ = true;
        }
        // usable() is asked again because the put itself may have met a lost connection without an
        // X error code.
        return error == 0 && usable() ? RY_OK : RY_E_NO_DISPLAY;
    }

    // Reading the flag clears it, so several resizes and exposures between two calls ask for one
    // redraw. Events read by visible() or targetSize() set the same flag, which waits here until
    // it is fetched.
    bool pollEvents() override {
        handleEvents();
        return std::exchange(redraw_, false);
    }

private:
    // A put names the window as a drawable, so a destroyed window can be reported as BadDrawable
    // as well as BadWindow.
    static bool windowGone(int error) { return error == BadWindow || error == BadDrawable; }

    bool usable() const { return !gone_ && !connection_->broken(); }

    int putInProcessMemory() {
        auto plain = X11Image::create(*connection_, visual_, depth_, image_->width(),
                                      image_->height(), false);
        // Returns an X error code like a failed put would. BadAlloc does not count as a gone
        // window, so the output stays usable and image_ is left as it was.
        if (plain == nullptr) {
            return BadAlloc;
        }
        // Four bytes per pixel: a row 1920 pixels wide has 7680 bytes. Rows are copied one by one
        // because the two images may have different strides.
        const size_t rowBytes = static_cast<size_t>(image_->width()) * 4;
        for (int32_t row = 0; row < image_->height(); ++row) {
            std::memcpy(plain->pixels() + static_cast<ptrdiff_t>(row) * plain->stride(),
                        image_->pixels() + static_cast<ptrdiff_t>(row) * image_->stride(),
                        rowBytes);
        }
        // The shared image is released only now, after its pixels have been copied.
        image_ = std::move(plain);
        return image_->put(window_, gc_);
    }

    void handleEvents() {
        Display *display = connection_->display();
        // XNextEvent blocks on an empty queue, hence the XPending test before each call. usable()
        // is tested again too, so a DestroyNotify ends the loop.
        while (usable() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case ConfigureNotify:
                // A window that is only moved or restacked also sends ConfigureNotify; without a
                // new size there is nothing to redraw.
                if (event.xconfigure.window == window_ &&
                    (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
                    width_ = event.xconfigure.width;
                    height_ = event.xconfigure.height;
                    redraw_ = true;
                }
                break;
            case Expose:
                // count says how many Expose events of the same series still follow. Three
                // uncovered rectangles come with counts 2, 1 and 0, and only the last asks for a
                // redraw.
                if (event.xexpose.count == 0) {
                    redraw_ = true;
                }
                break;
            case MapNotify:
                if (event.xmap.window == window_) {
                    mapped_ = true;
                    redraw_ = true;
                }
                break;
            case UnmapNotify:
                if (event.xunmap.window == window_) {
                    mapped_ = false;
                }
                break;
            case VisibilityNotify:
                if (event.xvisibility.window == window_) {
                    const bool covered = event.xvisibility.state == VisibilityFullyObscured;
                    // Only the step from fully covered to not fully covered asks for a redraw, so
                    // the old covered_ must be read before it is overwritten.
                    redraw_ = redraw_ || (covered_ && !covered);
                    covered_ = covered;
                }
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == window_) {
                    gone_ = true;
                }
                break;
            default:
                break;
            }
        }
    }

    // Declared before image_, so it is destroyed after it: the image refers to this connection.
    std::unique_ptr<XlibConnection> connection_;
    Window window_;
    Visual *visual_;
    int depth_;
    int32_t width_;
    int32_t height_;
    bool mapped_;
    bool covered_ = false;  // until the server says otherwise
    GC gc_;
    bool sharedMemory_;
    // Null before the first frame and after an image could not be made.
    std::unique_ptr<X11Image> image_;
    bool redraw_ = false;
    bool gone_ = false;
};

}  // namespace

std::unique_ptr<VideoOutput> createX11Output(uint64_t window, const X11OutputOptions &options,
                                             int32_t *status) {
    int32_t unused = 0;
    // Bound to a local when the caller passes no status, so the code below can set it without a
    // test.
    int32_t &result = status != nullptr ? *status : unused;
    result = RY_E_NO_DISPLAY;
    // Window ids are 32-bit words on the wire.
    if (window == 0 || window > 0xffffffffu) {
        return nullptr;
    }
    auto connection = XlibConnection::open();
    if (connection == nullptr) {
        return nullptr;
    }
    Display *display = connection->display();
    const auto target = static_cast<Window>(window);
    // Selected before the size is read, so that no resize in between is missed.
    XSelectInput(display, target, StructureNotifyMask | ExposureMask | VisibilityChangeMask);
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display, target, &attributes);
    // XSelectInput gets no reply, so its error shows only after a sync. That sync also collects
    // the error of a window that does not exist.
    if (connection->sync() != 0 || found == 0 || connection->broken()) {
        return nullptr;
    }
    if (!takesSurfacePixels(display, attributes)) {
        result = RY_E_NOT_SUPPORTED;
        return nullptr;
    }
    // The GC is created without waiting for the server, so a refusal is known only after the sync
    // that follows.
    GC gc = XCreateGC(display, target, 0, nullptr);
    if (connection->sync() != 0 || gc == nullptr) {
        if (gc != nullptr) {
            XFreeGC(display, gc);
        }
        return nullptr;
    }
    result = RY_OK;
    // The output takes over both the connection and the GC and frees them in its destructor.
    return std::make_unique<X11Output>(std::move(connection), target, attributes, gc,
                                       options.sharedMemory);
}

std::unique_ptr<VideoOutput> createX11Output(uint64_t window, int32_t *status) {
    return createX11Output(window, X11OutputOptions{}, status);
}

std::unique_ptr<VideoOutput> createWindowOutput(uint64_t window, int32_t *status) {
    return createX11Output(window, status);
}

}  // namespace viz
