/*
 * Works out padded row and buffer sizes, and keeps one aligned buffer that successive surfaces
 * reuse. A size of 0 means no such surface, and take then returns null pixels.
 */
#include "engine/output/SurfaceMemory.h"

#include <limits>
#include <new>

namespace viz {
namespace {

constexpr size_t kRowAlign = 64;

}  // namespace

int32_t surfaceStride(int32_t width) {
    if (width <= 0) {
        return 0;
    }
    const int64_t align = kRowAlign;
    // Rounds up in 64 bits, so a huge width cannot overflow: width 17 needs 68 bytes and gets 128.
    const int64_t stride = (int64_t{width} * 4 + align - 1) / align * align;
    return stride > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(stride);
}

size_t surfaceBytes(int32_t width, int32_t height) {
    const int32_t stride = surfaceStride(width);
    if (stride == 0 || height <= 0) {
        return 0;
    }
    return static_cast<size_t>(stride) * static_cast<size_t>(height) + kSurfaceTailBytes;
}

void SurfaceMemory::Free::operator()(uint8_t *pixels) const {
    ::operator delete[](pixels, std::align_val_t{kRowAlign});
}

Surface SurfaceMemory::take(int32_t width, int32_t height) {
    const size_t bytes = surfaceBytes(width, height);
    if (bytes == 0) {
        return {};
    }
    if (bytes > bytes_) {
        pixels_.reset();
        // Cleared before allocating, so that after a failure the next take tries again instead of
        // trusting the old size.
        bytes_ = 0;
        // Rows start on 64 bytes, the widest vector store.
        pixels_.reset(static_cast<uint8_t *>(
            ::operator new[](bytes, std::align_val_t{kRowAlign}, std::nothrow)));
        if (pixels_ == nullptr) {
            return {};
        }
        bytes_ = bytes;
    }
    return Surface{pixels_.get(), width, height, surfaceStride(width)};
}

}  // namespace viz
