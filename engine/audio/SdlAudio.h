// SdlAudio.h - the process's one hold on SDL's audio subsystem. Only the
// audio subsystem is initialised (no video; SDL's events only as far as its
// audio brings them in, without their signal handlers), with SDL's own
// reference count, so a host that uses SDL itself keeps its state.
#pragma once

namespace viz {

// Initialises SDL's audio subsystem on the first call that succeeds; safe
// from any thread. False when no audio driver can be started (a later call
// tries again). The subsystem stays up until the process ends.
bool sdlAudioReady();

}  // namespace viz
