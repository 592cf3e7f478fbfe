// GdiOutput.h - the Windows window driver's calls beyond VideoOutput.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "engine/output/VideoOutput.h"

namespace viz {

// The window handle a host's window word names.
HWND windowOfWord(uint64_t window);

// A driver that plays into the window the word names (see windowOfWord).
// Null, with *status set to RY_E_NO_DISPLAY, when there is no such window.
std::unique_ptr<VideoOutput> createGdiOutput(uint64_t window, int32_t *status);

}  // namespace viz
