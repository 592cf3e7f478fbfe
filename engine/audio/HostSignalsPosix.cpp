/*
 * Saves the process's SIGINT and SIGTERM actions, runs `start`, then restores those whose handler
 * it replaced.
 */
#include "engine/audio/HostSignals.h"

#include <signal.h>

#include <cstddef>
#include <iterator>

namespace viz {
namespace {

constexpr int kSignalsSdlTakes[] = {SIGINT, SIGTERM};

}  // namespace

bool keepingHostSignals(bool (*start)()) {
    struct sigaction before[std::size(kSignalsSdlTakes)] = {};
    for (size_t i = 0; i < std::size(kSignalsSdlTakes); ++i) {
        sigaction(kSignalsSdlTakes[i], nullptr, &before[i]);
    }
    const bool started = start();
    for (size_t i = 0; i < std::size(kSignalsSdlTakes); ++i) {
        struct sigaction now = {};
        sigaction(kSignalsSdlTakes[i], nullptr, &now);
        // An unchanged handler is not written again. A restore uses the whole saved action, so its
        // flags and mask return too.
        if (now.sa_handler != before[i].sa_handler) {
            sigaction(kSignalsSdlTakes[i], &before[i], nullptr);
        }
    }
    return started;
}

}  // namespace viz
