#include "engine/output/X11Image.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "engine/log/EngineLog.h"
#include "engine/output/SurfaceMemory.h"

namespace viz {
namespace {

// Waits for the server's answer to a checked request: its error code, 0
// when it went through.
int errorOf(xcb_connection_t *xcb, xcb_void_cookie_t cookie) {
    xcb_generic_error_t *error = xcb_request_check(xcb, cookie);
    if (error == nullptr) {
        return xcb_connection_has_error(xcb) != 0 ? BadImplementation : 0;
    }
    const int code = error->error_code;
    std::free(error);
    return code;
}

}  // namespace

std::unique_ptr<X11Image> X11Image::create(XlibConnection &connection, Visual *visual, int depth,
                                           int32_t width, int32_t height, bool sharedMemory) {
    if (width <= 0 || height <= 0 || connection.broken()) {
        return nullptr;
    }
    std::unique_ptr<X11Image> image(new (std::nothrow) X11Image(connection, depth, width, height));
    if (image == nullptr) {
        return nullptr;
    }
    // The server reads a segment in its own byte order, so our
    // little-endian pixels go in place only to a little-endian server.
    const bool inPlace = sharedMemory && ImageByteOrder(connection.display()) == LSBFirst;
    if (inPlace && image->attachSegment()) {
        return image;
    }
    if (sharedMemory) {
        engineLog(kLogInfo, "X11Image::create",
                  "no MIT-SHM image of %dx%d on this server (%s): pictures go through the socket",
                  width, height, inPlace ? "the segment was refused" : "big-endian server");
    }
    if (image->makeXImage(visual)) {
        return image;
    }
    return nullptr;
}

bool X11Image::attachSegment() {
    xcb_connection_t *xcb = XGetXCBConnection(connection_.display());
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(xcb, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    // Rows padded as SurfaceMemory pads them: the scaler writes past a
    // row's last pixel. The server is told the padded width.
    const int32_t stride = surfaceStride(width_);
    const size_t bytes = surfaceBytes(width_, height_);
    if (bytes == 0) {
        return false;
    }
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void *address = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(xcb);
    const bool attached =
        address != reinterpret_cast<void *>(-1) &&
        errorOf(xcb, xcb_shm_attach_checked(xcb, segment, static_cast<uint32_t>(id), 0)) == 0;
    // Marked for removal at once: it lives while attached, and no segment
    // outlives the process.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (address != reinterpret_cast<void *>(-1)) {
            shmdt(address);
        }
        return false;
    }
    connection_.watchShmCompletions(extension->first_event + XCB_SHM_COMPLETION);
    segment_ = segment;
    pixels_ = static_cast<uint8_t *>(address);
    stride_ = stride;
    return true;
}

bool X11Image::makeXImage(Visual *visual) {
    const Surface surface = memory_.take(width_, height_);
    if (surface.pixels == nullptr) {
        return false;
    }
    XImage *image = XCreateImage(connection_.display(), visual, static_cast<unsigned>(depth_),
                                 ZPixmap, 0, nullptr, static_cast<unsigned>(width_),
                                 static_cast<unsigned>(height_), 32, surface.stride);
    if (image == nullptr) {
        return false;
    }
    // Our pixels are little-endian words; Xlib reorders them for a server
    // that wants another byte order.
    image->byte_order = LSBFirst;
    if (image->bits_per_pixel != 32 || XInitImage(image) == 0 ||
        image->bytes_per_line != surface.stride) {
        XDestroyImage(image);
        return false;
    }
    image->data = reinterpret_cast<char *>(surface.pixels);
    image_ = image;
    pixels_ = surface.pixels;
    stride_ = surface.stride;
    return true;
}

X11Image::~X11Image() {
    if (segment_ != 0) {
        xcb_connection_t *xcb = XGetXCBConnection(connection_.display());
        // Waited for, so that the server has let go before the memory goes.
        errorOf(xcb, xcb_shm_detach_checked(xcb, segment_));
        shmdt(pixels_);
    }
    if (image_ != nullptr) {
        image_->data = nullptr;  // memory_ is ours, not Xlib's to free
        XDestroyImage(image_);
    }
}

void X11Image::waitUntilRead() {
    if (!std::exchange(reading_, false) || connection_.broken()) {
        return;
    }
    // A failed put sends no completion: the round trip settles it.
    if (!connection_.shmCompleted(putSequence_)) {
        connection_.settle();
    }
}

int X11Image::put(Drawable target, GC gc) {
    const auto w = static_cast<uint16_t>(width_);
    const auto h = static_cast<uint16_t>(height_);
    if (segment_ != 0) {
        xcb_connection_t *xcb = XGetXCBConnection(connection_.display());
        const auto rowPixels = static_cast<uint16_t>(stride_ / 4);
        // Not waited for: a round trip per picture costs more than the put.
        // The completion it asks for is awaited before the next write.
        connection_.expectShmCompletion();
        const xcb_void_cookie_t cookie = xcb_shm_put_image(
            xcb, static_cast<xcb_drawable_t>(target),
            static_cast<xcb_gcontext_t>(XGContextFromGC(gc)), rowPixels, h, 0, 0, w, h, 0, 0,
            static_cast<uint8_t>(depth_), XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment_, 0);
        xcb_flush(xcb);
        reading_ = true;
        putSequence_ = cookie.sequence;
        return connection_.takeError();
    }
    XPutImage(connection_.display(), target, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    return connection_.sync();
}

}  // namespace viz
