// A host with a window of its own under Wine, for window-shot.sh. A destroyed
// window is refused first. Then it plays a stream of colour bars into a
// square window (so that bars of background lie above and below the
// picture) with a filled shape over the red bar, writes DIR/ready.1 with the
// client area's place on the screen once pictures were shown, and waits for
// DIR/shot.1. Then it pauses, makes the window wide and low, paints it
// black itself and asks for a refresh: DIR/ready.2, DIR/shot.2 show the
// paused picture again at the new size. Then it resumes and shows the right
// half of the picture alone: DIR/ready.3, DIR/shot.3. Last it destroys the window
// and feeds on: the stream must go on playing headless, each frame taken and
// each picture still reaching the position callback.
//
//     wine_window_host.exe STREAM DIR
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "RYDisplay.h"
#include "TestMedia.h"

namespace {

std::atomic<int> g_positions{0};

void onPosition(const void *, intptr_t) { ++g_positions; }

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

RECT frameFor(int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return frame;
}

HWND makeWindow(int width, int height) {
    WNDCLASSW type{};
    type.lpfnWndProc = windowProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"wine window host";
    RegisterClassW(&type);
    const RECT frame = frameFor(width, height);
    HWND window = CreateWindowW(L"wine window host", L"window host", WS_OVERLAPPEDWINDOW, 0, 0,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, type.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}

// Feeds frames [first, last) at 25 a second, handling the window's messages.
bool feed(CodecContext &context, const std::vector<rytest::MediaFrame> &frames,
          const rytest::MediaSpec &spec, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
        const rytest::MediaFrame &frame = frames[i % frames.size()];
        const FrameHeader header = rytest::frameHeader(frame, spec, static_cast<uint32_t>(i) * 40);
        int32_t status;
        while ((status = RyInputData(&context, &header)) == RY_E_BUSY)
            Sleep(2);
        if (status != 0) {
            std::fprintf(stderr, "frame %zu: RyInputData %d\n", i, status);
            return false;
        }
        pump();
        Sleep(40);
    }
    return true;
}

// Handles the window's messages for `ms`.
void wait(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        pump();
        Sleep(10);
    }
}

// Writes DIR/ready.N with the client area's place and size on the screen.
void announce(HWND window, const std::string &dir, int phase) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT client{};
    GetClientRect(window, &client);
    const std::string ready = dir + "/ready." + std::to_string(phase);
    {
        std::ofstream out(ready + ".part", std::ios::binary);
        out << origin.x << ' ' << origin.y << ' ' << client.right << ' ' << client.bottom << '\n';
    }
    std::filesystem::rename(ready + ".part", ready);
}

bool shotTaken(const std::string &dir, int phase) {
    return std::filesystem::exists(dir + "/shot." + std::to_string(phase));
}

int32_t control(CodecContext &context, int32_t command) {
    PlayerCtrlCommand record;
    std::memset(&record, 0, sizeof record);
    record.command = command;
    return RyPlayerCtrl(&context, &record);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wine_window_host STREAM DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    rytest::MediaSpec spec;
    spec.width = 320;
    spec.height = 120;
    const std::vector<rytest::MediaFrame> frames =
        rytest::splitAccessUnits(rytest::readFile(argv[1]), RY_CODER_H264);
    HWND window = makeWindow(400, 400);
    CodecContext context = rytest::liveStreamContext(spec);
    if (window == nullptr || RyOpenCodecObject(&context) != 1) {
        std::fprintf(stderr, "no window or no stream\n");
        return 1;
    }
    RySetPlayerPositionCallback(&context, onPosition, 0);
    PlayRecord record;
    std::memset(&record, 0, sizeof record);
    // A word that names no window is refused as on Linux, where no X11
    // window of that id exists.
    HWND gone = makeWindow(40, 40);
    DestroyWindow(gone);
    record.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gone));
    const int32_t refused = RyStartPlay(&context, &record);
    if (refused != RY_E_NO_DISPLAY) {
        std::fprintf(stderr, "RyStartPlay on a destroyed window: %d\n", refused);
        return 1;
    }
    record.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    const int32_t started = RyStartPlay(&context, &record);
    if (started != 0) {
        std::fprintf(stderr, "RyStartPlay %d\n", started);
        return 1;
    }
    RyShape shape{};
    shape.size = sizeof shape;
    shape.kind = RY_SHAPE_RECTANGLE;
    shape.flags = RY_SHAPE_FILLED;
    shape.color = 0xffffff00u;  // yellow
    shape.pointCount = 2;
    shape.points[0] = {20, 20};
    shape.points[1] = {60, 60};
    RyPaintShape(&context, reinterpret_cast<intptr_t>(&shape), 1);

    if (!feed(context, frames, spec, 0, 25))
        return 1;
    announce(window, dir, 1);
    // Frames go on while the picture is taken, as a camera's would.
    size_t fed = 25;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shotTaken(dir, 1) && std::chrono::steady_clock::now() < deadline) {
        if (!feed(context, frames, spec, fed, fed + 1))
            return 1;
        ++fed;
    }

    if (control(context, RY_CTRL_PAUSE) != 0) {
        std::fprintf(stderr, "pause refused\n");
        return 1;
    }
    wait(300);
    const RECT wide = frameFor(600, 200);
    SetWindowPos(window, nullptr, 0, 0, wide.right - wide.left, wide.bottom - wide.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    wait(500);
    // The host paints over the picture; the refresh puts it back.
    HDC dc = GetDC(window);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    wait(200);
    const int32_t refreshed = RyRefreshWindow(&context);
    if (refreshed != 0) {
        std::fprintf(stderr, "RyRefreshWindow %d\n", refreshed);
        return 1;
    }
    wait(300);
    announce(window, dir, 2);
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shotTaken(dir, 2) && std::chrono::steady_clock::now() < later)
        wait(20);
    control(context, RY_CTRL_RESUME);

    // The right half of the picture (blue and white bars) shown alone, kept
    // in its shape: DIR/ready.3, DIR/shot.3.
    const DisplayRect rightHalf{160, 0, 320, 120};
    if (RyShowRect(&context, &rightHalf) != 0) {
        std::fprintf(stderr, "RyShowRect refused\n");
        return 1;
    }
    if (!feed(context, frames, spec, fed, fed + 10))
        return 1;
    fed += 10;
    announce(window, dir, 3);
    const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shotTaken(dir, 3) && std::chrono::steady_clock::now() < last) {
        if (!feed(context, frames, spec, fed, fed + 1))
            return 1;
        ++fed;
    }

    DestroyWindow(window);
    const int before = g_positions.load();
    if (!feed(context, frames, spec, fed, fed + 25))
        return 1;
    Sleep(300);
    const int after = g_positions.load();
    RyStopPlay(&context, 0);
    RyCloseCodecObject(&context);
    std::printf("pictures shown %d, after the window was destroyed %d\n", after, after - before);
    return before > 0 && after - before >= 20 ? 0 : 1;
}
