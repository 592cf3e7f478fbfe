// ryplay --wall: every input in a tile of its own, or headless with status lines.
#pragma once

#include "Options.h"

// Plays the wall until q, the window closes, --seconds, Ctrl-C, or, headless,
// every input ended; returns the exit status.
int RunWall(const Options &options);
