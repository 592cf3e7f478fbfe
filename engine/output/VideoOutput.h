// VideoOutput.h - where a port's presented pictures go: one driver per
// backend behind this small interface (a null driver for headless play, a
// window driver per system: X11, or GDI on Windows). A driver is used by one port's presenter thread
// only, so it needs no lock of its own.
#pragma once

#include <cstdint>
#include <memory>

namespace viz {

// A picture in 32-bit pixels, B, G, R, X in memory order (little-endian
// 0x00RRGGBB words), rows top to bottom, `stride` bytes apart.
struct Surface {
    uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

class VideoOutput {
public:
    virtual ~VideoOutput() = default;

    // True when the driver shows pictures somewhere. The null driver does
    // not, so the presenter skips the pixel conversion unless a draw
    // callback wants the pixels.
    virtual bool showsPictures() const = 0;

    // False while the window can show nothing: unmapped, or covered whole
    // by other windows. The presenter then converts no picture unless a draw
    // callback wants it; the output asks for a redraw once it shows again.
    virtual bool visible() { return true; }

    // The size the next picture is to be scaled to: the window's current
    // size, or the size of the picture (or of its shown part) headless.
    virtual void targetSize(int32_t sourceWidth, int32_t sourceHeight, int32_t &width,
                            int32_t &height) = 0;

    // A surface of exactly width x height for the presenter to convert the
    // next picture into; pixels are null when none can be had.
    virtual Surface beginFrame(int32_t width, int32_t height) = 0;

    // Shows the surface filled since beginFrame. Returns 0 or a status of
    // VEDAVizozuDefs.h.
    virtual int32_t endFrame() = 0;

    // Handles the window system's pending events. True when the window was
    // exposed or resized, so the presenter shows the last picture again.
    virtual bool pollEvents() = 0;

    // False for a driver with no events to poll: its presenter then sleeps
    // until a picture or a call wakes it.
    virtual bool hasEvents() const { return true; }
};

// The headless driver: keeps one surface for draw callbacks, shows nothing.
std::unique_ptr<VideoOutput> createNullOutput();

// A driver that plays into X11 window `window` on the display named by
// DISPLAY. Null, with *status set to RY_E_NO_DISPLAY, when no display can be
// reached or the window does not exist, or to RY_E_NOT_SUPPORTED when the
// window's visual does not take the surface's pixels (24 or 32-bit TrueColor,
// 32 bits per pixel, red, green, blue at bits 16, 8, 0). See X11Output.h.
std::unique_ptr<VideoOutput> createX11Output(uint64_t window, int32_t *status);

// The platform's window driver, which the build takes one of: X11 (as
// createX11Output) or, on Windows, GDI (GdiOutput.h).
std::unique_ptr<VideoOutput> createWindowOutput(uint64_t window, int32_t *status);

// The driver for a port's window: the null driver for window 0, otherwise
// the platform's window driver. Null, with *status set as the window
// driver sets it, when the window cannot be played into.
std::unique_ptr<VideoOutput> createOutput(uint64_t window, int32_t *status);

}  // namespace viz
