// The tool's own window, which the library plays into: an X11 window, or a
// Win32 window on Windows (HostWindowX11.cpp, HostWindowWindows.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class HostWindow {
public:
    // Opens a window of the size (fitted to the screen) and shows it; on
    // failure returns null with a reason in error.
    static std::unique_ptr<HostWindow> Create(int width, int height, const std::string &title,
                                              std::string &error);
    ~HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    // The window word the library takes (PlayRecord.window).
    uint32_t Id() const;
    // Handles pending events; false once the user closed the window.
    bool Poll();

private:
    struct Native;
    explicit HostWindow(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};
