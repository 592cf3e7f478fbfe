#include "engine/output/X11Image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <new>

namespace viz {
namespace {

// Xlib's destroy function would free pixels it did not allocate.
void destroyImageOnly(XImage *image) {
    image->data = nullptr;
    image->obdata = nullptr;
    XDestroyImage(image);
}

}  // namespace

std::unique_ptr<X11Image> X11Image::create(XlibConnection &connection, Visual *visual, int depth,
                                           int32_t width, int32_t height, bool sharedMemory) {
    if (width <= 0 || height <= 0 || connection.broken()) {
        return nullptr;
    }
    Display *display = connection.display();
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);

    if (sharedMemory && XShmQueryExtension(display)) {
        XShmSegmentInfo segment{};
        XImage *image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap,
                                        nullptr, &segment, w, h);
        if (image != nullptr && image->bits_per_pixel == 32) {
            const size_t bytes = static_cast<size_t>(image->bytes_per_line) * h;
            segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void *address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
            if (address == reinterpret_cast<void *>(-1)) {
                address = nullptr;
            }
            if (address != nullptr) {
                segment.shmaddr = static_cast<char *>(address);
                segment.readOnly = False;
                // The server may refuse the segment (another host, another
                // IPC namespace): that shows as an error of the attach.
                connection.sync();
                const Status sent = XShmAttach(display, &segment);
                const int error = connection.sync();
                if (sent != 0 && error == 0 && !connection.broken()) {
                    // Marked for removal now, freed when both sides detach,
                    // so that no segment outlives the process.
                    shmctl(segment.shmid, IPC_RMID, nullptr);
                    image->data = segment.shmaddr;
                    std::unique_ptr<X11Image> result(new (std::nothrow) X11Image(connection, image));
                    if (result != nullptr) {
                        result->shared_ = true;
                        result->segment_ = segment;
                        image->obdata = reinterpret_cast<char *>(&result->segment_);
                        return result;
                    }
                    XShmDetach(display, &segment);
                    XSync(display, False);
                }
                shmdt(address);
            }
            if (segment.shmid >= 0) {
                shmctl(segment.shmid, IPC_RMID, nullptr);
            }
        }
        if (image != nullptr) {
            destroyImageOnly(image);
        }
    }

    XImage *image =
        XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    // Our pixels are little-endian words; Xlib reorders them for a server
    // that wants another byte order.
    image->byte_order = LSBFirst;
    if (image->bits_per_pixel != 32 || XInitImage(image) == 0) {
        destroyImageOnly(image);
        return nullptr;
    }
    std::unique_ptr<X11Image> result(new (std::nothrow) X11Image(connection, image));
    if (result == nullptr) {
        destroyImageOnly(image);
        return nullptr;
    }
    try {
        result->memory_.resize(static_cast<size_t>(image->bytes_per_line) * h);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    image->data = reinterpret_cast<char *>(result->memory_.data());
    return result;
}

X11Image::~X11Image() {
    if (shared_) {
        Display *display = connection_.display();
        XShmDetach(display, &segment_);
        XSync(display, False);
        shmdt(segment_.shmaddr);
    }
    destroyImageOnly(image_);
}

int X11Image::put(Drawable target, GC gc) {
    Display *display = connection_.display();
    const auto w = static_cast<unsigned>(image_->width);
    const auto h = static_cast<unsigned>(image_->height);
    if (shared_) {
        XShmPutImage(display, target, gc, image_, 0, 0, 0, 0, w, h, False);
    } else {
        XPutImage(display, target, gc, image_, 0, 0, 0, 0, w, h);
    }
    return connection_.sync();
}

}  // namespace viz
