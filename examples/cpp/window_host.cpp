// window_host - a C++ host that plays a raw H.264 or H.265 file (Annex B)
// into an X11 window of its own: the host makes the window, the library
// draws into it. Closing the window or the end of the file ends it.
//
//     window_host FILE h264|h265 [SECONDS]
//
// It includes RYDisplay.h and nothing else of the library.
#include <X11/Xlib.h>

#include <RYDisplay.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// One access unit: the bytes from a delimiter, parameter set or first slice
// to the next such unit once the current one holds a slice.
struct AccessUnit {
    size_t offset;
    size_t size;
    bool key;  // begins with its parameter sets
};

std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t> &data, bool h265) {
    std::vector<size_t> starts;  // offsets of the start codes
    for (size_t i = 0; i + 3 <= data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            starts.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<AccessUnit> units;
    bool hasSlice = false;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t header = starts[n] + (data[starts[n] + 2] == 1 ? 3 : 4);
        const size_t end = n + 1 < starts.size() ? starts[n + 1] : data.size();
        if (end - header < 3)
            continue;
        const int type = h265 ? (data[header] >> 1) & 0x3f : data[header] & 0x1f;
        const bool slice = h265 ? type < 32 : type == 1 || type == 5;
        const bool first = slice && (data[header + (h265 ? 2 : 1)] & 0x80) != 0;
        const bool begins =
            slice ? first
                  : (h265 ? (type >= 32 && type <= 35) || type == 39 : type >= 6 && type <= 9);
        if (units.empty() || (hasSlice && begins)) {
            units.push_back({starts[n], 0, false});
            hasSlice = false;
        }
        units.back().size = end - units.back().offset;
        units.back().key |= h265 ? type == 32 : type == 7;
        hasSlice |= slice;
    }
    return units;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE h264|h265 [SECONDS]\n", argv[0]);
        return 2;
    }
    const bool h265 = std::strcmp(argv[2], "h265") == 0;
    const double seconds = argc > 3 ? std::stod(argv[3]) : 1e9;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    const std::vector<AccessUnit> units = SplitAccessUnits(data, h265);
    if (units.empty()) {
        std::fprintf(stderr, "%s: no H.26x access units\n", argv[1]);
        return 1;
    }

    // The host's window. The library opens its own connection to the same
    // display and draws into the window by its id.
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 3;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 360,
                                              0, 0, BlackPixel(display, DefaultScreen(display)));
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XStoreName(display, window, "window_host");
    XMapWindow(display, window);
    XSync(display, False);

    CodecContext context{};
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = h265 ? RY_CODER_H265 : RY_CODER_H264;
    context.u.stream.frameRate = 25;
    if (RyOpenCodecObject(&context) != 1) {
        std::fprintf(stderr, "the stream could not be opened\n");
        return 3;
    }
    std::atomic<unsigned> shown{0};
    RySetPlayerPositionCallback(
        &context,
        [](const void *, intptr_t user) { ++*reinterpret_cast<std::atomic<unsigned> *>(user); },
        reinterpret_cast<intptr_t>(&shown));
    RySetDisplayMode(&context, 1);  // smooth: paced by the timestamps
    PlayRecord play{};
    play.window = static_cast<uint32_t>(window);
    if (RyStartPlay(&context, &play) != 0) {
        std::fprintf(stderr, "the window could not be used\n");
        RyCloseCodecObject(&context);
        return 3;
    }

    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    for (size_t n = 0; n < units.size() && !closed; ++n) {
        FrameHeader frame{};
        frame.frameKind = (units[n].key ? 1u : 2u) << 2;
        frame.coder = static_cast<uint8_t>(context.u.stream.videoCoder);
        frame.frameRate = 25;
        frame.wordA = static_cast<uint32_t>(n * 40);
        frame.data = data.data() + units[n].offset;
        frame.dataLength = static_cast<int32_t>(units[n].size);
        while (RyInputData(&context, &frame) == RY_E_BUSY) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (n + 1)));
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            closed |= event.type == ClientMessage &&
                      static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
        }
        closed |= std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                  seconds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    RyStopPlay(&context, 0);
    RyCloseCodecObject(&context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    std::printf("frames %zu, pictures shown %u\n", units.size(), shown.load());
    return shown.load() > 0 ? 0 : 1;
}
