#include "engine/audio/SdlAudio.h"

#include <mutex>

#include <SDL.h>

#include "engine/audio/HostSignals.h"

namespace viz {
namespace {

// SDL_InitSubSystem counts per subsystem: the host's own SDL_Init or
// SDL_Quit of other subsystems is not disturbed.
bool startAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

}  // namespace

bool sdlAudioReady() {
    static std::mutex mutex;
    static bool ready = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!ready) {
        ready = keepingHostSignals(startAudio);
    }
    return ready;
}

}  // namespace viz
