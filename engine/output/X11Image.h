// X11Image.h - a 32-bit client-side picture of one size that is put on a
// window: in shared memory (MIT-SHM) when the server takes it, so the server
// reads the pixels in place, else in process memory sent with XPutImage.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/output/XlibConnection.h"

namespace viz {

class X11Image {
public:
    // An image of width x height for `visual` at `depth` (32 bits per pixel
    // on the server side). Shared memory is tried only with sharedMemory set;
    // a failed attach falls back to process memory. Null when no image can
    // be had.
    static std::unique_ptr<X11Image> create(XlibConnection &connection, Visual *visual, int depth,
                                            int32_t width, int32_t height, bool sharedMemory);

    ~X11Image();
    X11Image(const X11Image &) = delete;
    X11Image &operator=(const X11Image &) = delete;

    uint8_t *pixels() const { return reinterpret_cast<uint8_t *>(image_->data); }
    int32_t width() const { return image_->width; }
    int32_t height() const { return image_->height; }
    int32_t stride() const { return image_->bytes_per_line; }
    bool shared() const { return shared_; }

    // Puts the image at the window's top left corner and waits until the
    // server has read it, so the pixels may be written again. Returns the X
    // error code (0 none).
    int put(Drawable target, GC gc);

private:
    X11Image(XlibConnection &connection, XImage *image) : connection_(connection), image_(image) {}

    XlibConnection &connection_;
    XImage *image_;
    bool shared_ = false;
    XShmSegmentInfo segment_{};
    std::vector<uint8_t> memory_;  // the pixels when not shared
};

}  // namespace viz
