// EngineThread.h - marks the threads the engine starts, so that calls that
// would wait for an engine thread can refuse when made from one (from inside
// a callback).
#pragma once

namespace viz {

void markEngineThread();
bool onEngineThread();

}  // namespace viz
