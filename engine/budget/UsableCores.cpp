// Systems without an affinity call the engine knows: every core.
#include "engine/budget/UsableCores.h"

#include <algorithm>
#include <thread>

namespace viz {

int usableCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace viz
