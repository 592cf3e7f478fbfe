// ImageWriter.h - writes one decoded picture as a JPEG, PNG or BMP file.
#pragma once

#include <cstdint>

extern "C" {
struct AVFrame;
}

namespace viz {

// Writes `picture` (any pixel format libswscale converts) to `path`, the
// image format chosen by the path's extension, case-insensitive: .jpg and
// .jpeg (JPEG, full-range BT.601 YUV 4:2:0), .png (PNG, RGB24), .bmp (BMP,
// BGR24). The RGB comes from PictureConverter::toRgb, with the colours the
// window and the draw callback show; JPEG's YUV is made from it. The image is
// written to a temporary file in the same folder and renamed onto the path,
// so the path holds either its old content or the whole new image.
// Returns RY_OK, RY_E_BAD_ARGUMENT (null picture, or one without a size or a
// convertible pixel format), RY_E_IMAGE_FORMAT (unknown extension), RY_E_IO
// (null or empty path, or one that cannot be written) or RY_E_NO_MEMORY.
int32_t writeImage(const AVFrame *picture, const char *path);

}  // namespace viz
