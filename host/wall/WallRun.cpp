/*
 * Runs the whole wall, from opening the inputs to the summary. An input that cannot be opened ends
 * the run before a window or port exists; otherwise each source moves into a port with a feed
 * thread of its own. The calling thread then ticks every 20 ms: it polls the window, asks each
 * port for its state and refreshes status lines and labels, and those questions are also what lets
 * a port notice that its pictures have stopped. At the end all ports are told to stop before they
 * are closed, and they are destroyed before the window whose tiles they play into.
 */
#include "WallRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraSource.h"
#include "FeedLoop.h"
#include "Interrupt.h"
#include "RYDisplay.h"
#include "WallName.h"
#include "WallPort.h"
#include "WallWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(20);
// Used twice: as the shortest span for measuring a tile's picture rate and as the interval of the
// headless status lines.
constexpr auto kStatusEvery = std::chrono::seconds(1);

// What the wall last told of a tile.
struct TileView {
    WallState state = WallState::Connecting;
    // Needed beside the state: a tile whose first state is Connecting equals the default above,
    // and its first line would never be printed.
    bool told = false;  // a status line was printed
    bool labelled = false;
    bool pictured = false;  // the port had a picture when the label was drawn
    // The picture count at the time in mark; the next rate is the growth since then.
    uint64_t markShown = 0;
    Clock::time_point mark;
    double rate = 0;
};

void PrintStatus(const WallPort &port, WallState state, const TileView &view) {
    std::fprintf(stderr, "ryplay: wall %d %s: %s, %llu pictures, %.1f pictures/s\n", port.Number(),
                 port.Name().c_str(), WallStateName(state),
                 static_cast<unsigned long long>(port.PicturesShown()), view.rate);
}

std::unique_ptr<WallSource> OpenSource(const Options &options, const std::string &input,
                                       std::string &error) {
    // The kind of input decides which options count: transport, retries and stall time reach
    // cameras only, looping reaches files only.
    if (camera::IsCameraUrl(input)) {
        CameraChoices choices;
        choices.udp = options.transport == "udp";
        choices.retries = static_cast<int>(options.retries);
        choices.stallMs = static_cast<int>(options.stallMs);
        return OpenCameraSource(input, choices, error);
    }
    return OpenFileSource(input, options.loop, error);
}

}  // namespace

int RunWall(const Options &options) {
    const int count = static_cast<int>(options.inputs.size());
    // Every input is opened before anything plays: a file that cannot be read
    // is the command line's fault. Opening a file reads its header, which
    // decodes a few pictures: all at once, not one after the other.
    std::vector<std::unique_ptr<WallSource>> sources(static_cast<size_t>(count));
    // Both vectors have their full size before the threads start, and each thread writes only the
    // elements of its own index, so no lock is needed. The index is captured by value because the
    // loop moves on while the threads run.
    std::vector<std::string> errors(static_cast<size_t>(count));
    {
        std::vector<std::thread> openers;
        for (size_t i = 0; i < sources.size(); ++i) {
            openers.emplace_back(
                [&, i] { sources[i] = OpenSource(options, options.inputs[i], errors[i]); });
        }
        for (std::thread &opener : openers)
            opener.join();
    }
    // Checked in command-line order after all openers are done, so the input reported does not
    // depend on which thread failed first. Returning destroys the other sources, which also stops
    // cameras already started.
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i]) {
            std::fprintf(stderr, "ryplay: %s: %s\n", WallName(options.inputs[i]).c_str(),
                         errors[i].c_str());
            return kExitBadFile;
        }
    }
    std::unique_ptr<WallWindow> window;
    if (!options.headless) {
        int width = 0, height = 0;
        if (const auto size = WindowSize(options.wallSize)) {
            width = size->first;
            height = size->second;
        }
        std::string error;
        window = WallWindow::Create(count, width, height, "ryplay wall of " + std::to_string(count),
                                    error);
        // A window that cannot be made is not fatal. From here on the code asks whether window is
        // set, not whether options.headless is, so this case runs like a headless wall.
        if (!window)
            std::fprintf(stderr, "ryplay: wall: %s: headless\n", error.c_str());
    }
    const int mode =
        static_cast<int>(options.displayMode) | (options.stretch ? RY_DISPLAY_STRETCH : 0);
    std::vector<std::unique_ptr<WallPort>> ports;
    for (int i = 0; i < count; ++i) {
        // The source moves into its port, leaving sources[i] null. Window 0 makes the port play
        // without a picture on screen.
        ports.push_back(std::make_unique<WallPort>(
            i + 1, WallName(options.inputs[static_cast<size_t>(i)]), std::move(sources[i]),
            window ? window->TileWindow(i) : 0, mode));
    }
    InstallInterruptHandler();
    for (auto &port : ports)
        port->Start();
    std::fprintf(stderr, "ryplay: wall of %d inputs, %s, mode %d%s\n", count,
                 window ? "in a window" : "headless", static_cast<int>(options.displayMode),
                 options.loop ? ", files loop" : "");

    const auto start = Clock::now();
    auto lastStatus = start;
    std::vector<TileView> views(static_cast<size_t>(count));
    for (TileView &view : views)
        view.mark = start;
    bool quit = false;
    while (!quit && !Interrupted()) {
        std::this_thread::sleep_for(kTick);
        const auto now = Clock::now();
        bool layout = false;
        std::vector<int> exposed;
        if (window) {
            // Polled once a tick, and the result is applied to all tiles below: a new layout
            // redraws every label, an exposed tile only its own.
            WallWindow::Events events = window->Poll();
            quit = events.quit;
            layout = events.layout;
            exposed = std::move(events.exposed);
        }
        // Decided once for the whole tick, so that the lines of all tiles come out together.
        const bool statusDue = now - lastStatus >= kStatusEvery;
        if (statusDue)
            lastStatus = now;
        bool allEnded = true;
        for (int i = 0; i < count; ++i) {
            WallPort &port = *ports[static_cast<size_t>(i)];
            TileView &view = views[static_cast<size_t>(i)];
            // Asked once per tick and used for the status line, the label and the end test, which
            // could disagree if each asked again.
            const WallState state = port.State();
            allEnded = allEnded && state == WallState::Ended;
            if (now - view.mark >= kStatusEvery) {
                const uint64_t shown = port.PicturesShown();
                // Divided by the time that really passed, as a tick seldom falls on the full
                // second: 25 pictures in 1.02 s give 24.5.
                view.rate = static_cast<double>(shown - view.markShown) /
                            std::chrono::duration<double>(now - view.mark).count();
                view.markShown = shown;
                view.mark = now;
            }
            const bool changed = state != view.state || !view.told;
            // With a window, a line is printed only when the state changes; headless, also once a
            // second, since nothing else shows progress.
            if (changed || (!window && statusDue)) {
                PrintStatus(port, state, view);
                view.told = true;
            }
            view.state = state;
            if (!window)
                continue;
            const bool pictured = port.HasPicture();
            const bool wasExposed = std::find(exposed.begin(), exposed.end(), i) != exposed.end();
            const TileRect tile = window->Tile(i);
            if (tile.width > 0 &&
                (changed || layout || !view.labelled || pictured != view.pictured || wasExposed)) {
                // Before the first picture the text is written on the tile's window itself, and an
                // open port gets its label as well. A port that opens without a change of state is
                // labelled at the latest when its first picture comes, as that changes pictured.
                if (port.Opened())
                    port.Label(state, tile.width, tile.height);
                if (!pictured)
                    window->WriteOnTile(i, port.LabelText(state));
                view.labelled = true;
                view.pictured = pictured;
            }
        }
        if (options.wallSeconds > 0 && now - start >= std::chrono::seconds(options.wallSeconds))
            break;
        // Only a headless wall ends by itself when its inputs have. With a window it stays until
        // the user quits, an interrupt comes or the time is up.
        if (!window && allEnded)
            break;
    }
    // Every feed ends first, then the ports close, all at once: each waits
    // for its decoder's threads.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto &port : ports)
        port->RequestStop();
    {
        std::vector<std::thread> closers;
        // The loop variable is a reference, so the capture reaches the vector's element, which
        // stays in place until the joins are done.
        for (auto &port : ports)
            closers.emplace_back([&port] { port->Close(); });
        for (std::thread &closer : closers)
            closer.join();
    }
    uint64_t shown = 0;
    for (auto &port : ports) {
        // Read after the feed threads have been joined, so no further frame can add to the count
        // or change the problem text.
        shown += port->PicturesShown();
        const std::string problem = port->Problem();
        if (!problem.empty())
            std::fprintf(stderr, "ryplay: wall %d %s: %s\n", port->Number(), port->Name().c_str(),
                         problem.c_str());
    }
    ports.clear();
    window.reset();
    std::fprintf(stderr, "ryplay: wall summary: %d inputs, pictures shown %llu, %.1f s\n", count,
                 static_cast<unsigned long long>(shown), seconds);
    // Inputs that failed while playing are reported above but leave the exit status at kExitOk.
    return Interrupted() ? kExitInterrupted : kExitOk;
}
