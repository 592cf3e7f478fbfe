// SharedDisplay.h - the X server of a test executable: one private Xvfb for
// all its tests, named by DISPLAY from before the first test on, and a
// process-wide X error handler that counts instead of ending the process (a
// test that reads a vanished window must fail, not exit).
#pragma once

#include <atomic>

namespace rytest {

// X errors that reached the process-wide handler.
int processXErrors();

// Registers the environment with GoogleTest; call from a static initialiser.
bool useSharedDisplay();

}  // namespace rytest
