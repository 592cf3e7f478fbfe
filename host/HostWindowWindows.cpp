// The tool's own window on Windows. The library paints its client area from
// its own thread; the window paints nothing itself (no background brush, an
// empty WM_PAINT), so that it never wipes a picture.
#include "HostWindow.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace {

constexpr wchar_t kClassName[] = L"ryplay window";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *closed = reinterpret_cast<bool *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        if (closed != nullptr)
            *closed = true;
        return 0;  // the tool stops playing, then destroys the window
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterClassOnce(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kClassName, &existing))
        return true;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.lpszClassName = kClassName;
    return RegisterClassExW(&type) != 0;
}

}  // namespace

struct HostWindow::Native {
    HWND window = nullptr;
    bool closed = false;
};

HostWindow::HostWindow(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<HostWindow> HostWindow::Create(int width, int height, const std::string &title,
                                               std::string &error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterClassOnce(instance)) {
        error = "cannot register the window class";
        return nullptr;
    }
    // The largest size of the picture's shape that fits the screen, with
    // room for a frame around it.
    double w = width > 0 ? width : 640;
    double h = height > 0 ? height : 360;
    const double room = 0.9;
    const double scale = std::min(
        {1.0, room * GetSystemMetrics(SM_CXSCREEN) / w, room * GetSystemMetrics(SM_CYSCREEN) / h});
    RECT frame{0, 0, std::max(1, static_cast<int>(w * scale)),
               std::max(1, static_cast<int>(h * scale))};
    const DWORD style = WS_OVERLAPPEDWINDOW;
    AdjustWindowRect(&frame, style, FALSE);
    auto self = std::make_unique<Native>();
    self->window = CreateWindowExA(0, "ryplay window", title.c_str(), style, CW_USEDEFAULT,
                                   CW_USEDEFAULT, frame.right - frame.left,
                                   frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (self->window == nullptr) {
        error = "cannot create a window";
        return nullptr;
    }
    SetWindowLongPtrW(self->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&self->closed));
    ShowWindow(self->window, SW_SHOWNORMAL);
    UpdateWindow(self->window);
    return std::unique_ptr<HostWindow>(new HostWindow(std::move(self)));
}

HostWindow::~HostWindow() {
    if (IsWindow(native_->window))
        DestroyWindow(native_->window);
}

// Handles stay within 32 bits in 32 and 64-bit processes alike.
uint32_t HostWindow::Id() const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(native_->window));
}

bool HostWindow::Poll() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return !native_->closed && IsWindow(native_->window);
}
