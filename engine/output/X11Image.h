// X11Image.h - a 32-bit client-side picture of one size that is put on a
// window: in a shared memory segment (MIT-SHM) when the server takes it, so
// the server reads the pixels in place, else in process memory sent with
// XPutImage. The shared path talks to the server through the connection's
// XCB side: libXext's MIT-SHM calls share one unlocked per-process cache
// of displays and crash when several threads use several connections.
#pragma once

#include <X11/Xlib.h>
#include <xcb/shm.h>

#include <cstdint>
#include <memory>

#include "engine/output/SurfaceMemory.h"
#include "engine/output/XlibConnection.h"

namespace viz {

class X11Image {
public:
    // An image of width x height for `visual` at `depth` (32 bits per pixel
    // on the server side). Shared memory is tried only with sharedMemory set;
    // a server without MIT-SHM, or one that cannot attach the segment (on
    // another machine, in another IPC namespace), gets process memory. Null
    // when no image can be had.
    static std::unique_ptr<X11Image> create(XlibConnection &connection, Visual *visual, int depth,
                                            int32_t width, int32_t height, bool sharedMemory);

    ~X11Image();
    X11Image(const X11Image &) = delete;
    X11Image &operator=(const X11Image &) = delete;

    uint8_t *pixels() const { return pixels_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }
    bool shared() const { return segment_ != 0; }

    // Puts the image at the window's top left corner. Returns the X error
    // code (0 none): a shared image's put is not waited for, so its error
    // may come with a later put.
    int put(Drawable target, GC gc);

    // Returns once the server has read the pixels of the last put, so that
    // they may be written again; normally at once, its completion read.
    void waitUntilRead();

private:
    X11Image(XlibConnection &connection, int depth, int32_t width, int32_t height)
        : connection_(connection),
          depth_(depth),
          width_(width),
          height_(height) {}

    bool attachSegment();
    bool makeXImage(Visual *visual);

    XlibConnection &connection_;
    int depth_;
    int32_t width_;
    int32_t height_;
    int32_t stride_ = 0;
    uint8_t *pixels_ = nullptr;
    // Shared memory: the server's id of the segment, 0 when not shared.
    xcb_shm_seg_t segment_ = 0;
    // A put of the segment the server may still be reading, and its request.
    bool reading_ = false;
    unsigned putSequence_ = 0;
    // Process memory: Xlib's description of the pixels in memory_.
    XImage *image_ = nullptr;
    SurfaceMemory memory_;
};

}  // namespace viz
