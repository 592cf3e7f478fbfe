// UsableCores.h - the number of cores the engine sizes its decoder threads
// for: those the process may run on (its CPU affinity, as taskset or a
// container's cpuset leaves it) where the system tells, else every core of
// the machine. Always at least 1.
#pragma once

namespace viz {

int usableCores();

}  // namespace viz
