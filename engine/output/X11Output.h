// X11Output.h - the X11 window driver's choices beyond VideoOutput.h.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/output/VideoOutput.h"

namespace viz {

struct X11OutputOptions {
    // Use MIT-SHM images where the server offers them; off sends every
    // picture with XPutImage.
    bool sharedMemory = true;
};

// As createX11Output(window, status), with options. *status is
// RY_E_NO_DISPLAY when no display can be reached or the window does not
// exist, RY_E_NOT_SUPPORTED when the window's visual is not 24 or 32-bit
// TrueColor with 8-bit red, green and blue at bits 16, 8 and 0 in 32-bit
// pixels.
std::unique_ptr<VideoOutput> createX11Output(uint64_t window, const X11OutputOptions &options,
                                             int32_t *status);

}  // namespace viz
