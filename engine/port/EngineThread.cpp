/*
 * Lets a thread mark itself for its lifetime.
 */
#include "engine/port/EngineThread.h"

namespace viz {
namespace {

// One copy per thread, so no lock is needed.
thread_local bool tl_engineThread = false;

}  // namespace

void markEngineThread() { tl_engineThread = true; }
bool onEngineThread() { return tl_engineThread; }

}  // namespace viz
