#include "engine/audio/SdlAudio.h"

#include <mutex>

#include <SDL.h>

namespace viz {

bool sdlAudioReady() {
    static std::mutex mutex;
    static bool ready = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!ready) {
        // SDL_InitSubSystem counts per subsystem: the host's own SDL_Init or
        // SDL_Quit of other subsystems is not disturbed.
        ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return ready;
}

}  // namespace viz
