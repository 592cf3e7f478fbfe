// The Windows window driver: pictures at the size of the host's window's
// client area, put on it with StretchDIBits from the presenter's thread.
// The window belongs to the host's thread and its messages stay there, so
// the driver asks instead: a new client size, a window shown again or a part
// of it waiting to be painted asks for a redraw; a window that is hidden,
// minimised or has no client area is not visible(); one the host destroyed
// (IsWindow false) is gone, and the port plays on showing nothing, as the
// X11 driver does.
#include "engine/output/GdiOutput.h"

#include <windows.h>

#include <utility>

#include "VEDAVizozuDefs.h"
#include "engine/output/SurfaceMemory.h"

namespace viz {
namespace {

class GdiOutput final : public VideoOutput {
public:
    explicit GdiOutput(HWND window) : window_(window) {
        readSize();
        shown_ = showing();
    }

    bool showsPictures() const override { return true; }

    bool visible() override {
        check();
        return !gone_ && shown_ && width_ > 0 && height_ > 0;
    }

    void targetSize(int32_t, int32_t, int32_t &width, int32_t &height) override {
        check();
        width = width_;
        height = height_;
    }

    Surface beginFrame(int32_t width, int32_t height) override {
        if (gone_ || width <= 0 || height <= 0) {
            return {};
        }
        surface_ = memory_.take(width, height);
        return surface_;
    }

    int32_t endFrame() override {
        if (gone_ || surface_.pixels == nullptr) {
            return RY_E_NO_DISPLAY;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        // The surface's rows are further apart than its pixels: the bitmap
        // is as wide as a row, and only the surface's part of it is put.
        info.bmiHeader.biWidth = surface_.stride / 4;
        info.bmiHeader.biHeight = -surface_.height;  // rows top to bottom
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC dc = GetDC(window_);
        if (dc == nullptr) {
            gone_ = IsWindow(window_) == FALSE;
            return RY_E_NO_DISPLAY;
        }
        const int lines =
            StretchDIBits(dc, 0, 0, surface_.width, surface_.height, 0, 0, surface_.width,
                          surface_.height, surface_.pixels, &info, DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(window_, dc);
        if (lines == 0) {
            gone_ = IsWindow(window_) == FALSE;
            return RY_E_NO_DISPLAY;
        }
        return RY_OK;
    }

    bool pollEvents() override {
        check();
        // A part of the window waits for its WM_PAINT: the host's painting
        // has wiped it or is about to, so the picture is put there again.
        if (!gone_ && GetUpdateRect(window_, nullptr, FALSE) != FALSE) {
            redraw_ = true;
        }
        return std::exchange(redraw_, false);
    }

private:
    bool showing() const { return IsWindowVisible(window_) != FALSE && IsIconic(window_) == FALSE; }

    void readSize() {
        RECT client{};
        if (GetClientRect(window_, &client) == FALSE) {
            width_ = 0;
            height_ = 0;
            return;
        }
        width_ = static_cast<int32_t>(client.right - client.left);
        height_ = static_cast<int32_t>(client.bottom - client.top);
    }

    void check() {
        if (gone_) {
            return;
        }
        if (IsWindow(window_) == FALSE) {
            gone_ = true;
            return;
        }
        const int32_t width = width_;
        const int32_t height = height_;
        readSize();
        const bool shown = showing();
        if (width != width_ || height != height_ || (shown && !shown_)) {
            redraw_ = true;
        }
        shown_ = shown;
    }

    HWND window_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool shown_ = false;
    bool redraw_ = false;
    bool gone_ = false;
    SurfaceMemory memory_;
    Surface surface_;
};

}  // namespace

HWND windowOfWord(uint64_t window) {
    // Window handles carry 32 significant bits, the same in 32 and 64-bit
    // processes: a host's 32-bit window word is the handle's low half, which
    // is sign-extended back.
    if (window <= 0xffffffffu) {
        return reinterpret_cast<HWND>(
            static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(window))));
    }
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

std::unique_ptr<VideoOutput> createGdiOutput(uint64_t window, int32_t *status) {
    int32_t unused = 0;
    int32_t &result = status != nullptr ? *status : unused;
    result = RY_E_NO_DISPLAY;
    HWND handle = window != 0 ? windowOfWord(window) : nullptr;
    if (handle == nullptr || IsWindow(handle) == FALSE) {
        return nullptr;
    }
    result = RY_OK;
    return std::make_unique<GdiOutput>(handle);
}

std::unique_ptr<VideoOutput> createWindowOutput(uint64_t window, int32_t *status) {
    return createGdiOutput(window, status);
}

}  // namespace viz
