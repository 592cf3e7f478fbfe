// The tool's own X11 window, which the library plays into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class HostWindow {
public:
    // Opens the display named by DISPLAY and maps a window of the size;
    // on failure returns null with a reason in error.
    static std::unique_ptr<HostWindow> Create(int width, int height, const std::string &title,
                                              std::string &error);
    ~HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    uint32_t Id() const { return static_cast<uint32_t>(window_); }
    // Handles pending events; false once the user closed the window.
    bool Poll();

private:
    HostWindow() = default;
    struct _XDisplay *display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
};
