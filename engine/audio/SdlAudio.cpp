#include "engine/audio/SdlAudio.h"

#include <signal.h>

#include <iterator>
#include <mutex>

#include <SDL.h>

namespace viz {
namespace {

// SDL's audio brings up its event subsystem, which puts handlers on SIGINT
// and SIGTERM where the process has none: a host's Ctrl-C would then only
// queue an SDL event nobody reads. The host's signals stay as they were.
constexpr int kSignalsSdlTakes[] = {SIGINT, SIGTERM};

bool initKeepingSignals() {
    struct sigaction before[std::size(kSignalsSdlTakes)] = {};
    for (size_t i = 0; i < std::size(kSignalsSdlTakes); ++i) {
        sigaction(kSignalsSdlTakes[i], nullptr, &before[i]);
    }
    // SDL_InitSubSystem counts per subsystem: the host's own SDL_Init or
    // SDL_Quit of other subsystems is not disturbed.
    const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    for (size_t i = 0; i < std::size(kSignalsSdlTakes); ++i) {
        struct sigaction now = {};
        sigaction(kSignalsSdlTakes[i], nullptr, &now);
        if (now.sa_handler != before[i].sa_handler) {
            sigaction(kSignalsSdlTakes[i], &before[i], nullptr);
        }
    }
    return ready;
}

}  // namespace

bool sdlAudioReady() {
    static std::mutex mutex;
    static bool ready = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!ready) {
        ready = initKeepingSignals();
    }
    return ready;
}

}  // namespace viz
