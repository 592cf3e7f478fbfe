// The C runtime's signal() is the one way to read a handler here: each read
// sets the default and puts the handler back at once.
#include "engine/audio/HostSignals.h"

#include <csignal>
#include <cstddef>
#include <iterator>

namespace viz {
namespace {

constexpr int kSignalsSdlTakes[] = {SIGINT, SIGTERM};

using Handler = void (*)(int);

Handler handlerOf(int signal) {
    const Handler handler = std::signal(signal, SIG_DFL);
    std::signal(signal, handler);
    return handler;
}

}  // namespace

bool keepingHostSignals(bool (*start)()) {
    Handler before[std::size(kSignalsSdlTakes)] = {};
    for (size_t i = 0; i < std::size(kSignalsSdlTakes); ++i) {
        before[i] = handlerOf(kSignalsSdlTakes[i]);
    }
    const bool started = start();
    for (size_t i = 0; i < std::size(kSignalsSdlTakes); ++i) {
        if (handlerOf(kSignalsSdlTakes[i]) != before[i]) {
            std::signal(kSignalsSdlTakes[i], before[i]);
        }
    }
    return started;
}

}  // namespace viz
