// Windows: every core of the machine (the process's affinity is not read).
#include "engine/budget/UsableCores.h"

#include <algorithm>
#include <thread>

namespace viz {

int usableCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace viz
