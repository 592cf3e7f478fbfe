// RyCaptureAudio.h - the talk capture object: opens the player's sound
// capture and hands every captured block to the host's codec callback.
#pragma once

#include <cstdint>

#include "RYDisplay.h"
#include "display/RYBaseDisplay.h"

namespace ry {

// Only the two callback operations of RYBaseDisplay; never destroyed through
// a base pointer, hence final with a plain destructor.
class RyCaptureAudio final : public RYBaseDisplay {
public:
    RyCaptureAudio() noexcept : RYBaseDisplay(ObjectKind::Talk) {}
    // Stops and closes a capture that is still open.
    ~RyCaptureAudio();

    // Opens the capture with the host's parameters; when the player wrote a
    // handle, whatever its result, registers the bridge and starts the
    // capture. Returns the player's open result; negative is failure.
    int32_t OpenCapture(const TalkParams &params);
    // Stops and closes the capture, if one is open.
    void CloseCapture();

    // The player's capture-data call; `user` is the RyCaptureAudio.
    static void OnCaptureData(intptr_t first, const void *block, int32_t length, intptr_t fourth,
                              void *user);

private:
    uint32_t captureHandle = 0;
};

}  // namespace ry
