// HostSignals.h - SDL's audio brings up its event subsystem, which puts
// handlers on SIGINT and SIGTERM where the process has none: a host's Ctrl-C
// would then only queue an SDL event nobody reads. These keep the host's
// signals as they were across such a call; one implementation per system.
#pragma once

namespace viz {

// Calls `start` and puts back the host's handlers of SIGINT and SIGTERM
// that it changed; returns what `start` returned.
bool keepingHostSignals(bool (*start)());

}  // namespace viz
