// DewarpCellAvx2.h - the dewarper's cell loops in AVX2, eight pixels at a time.
#pragma once

#include "engine/fisheye/DewarpCell.h"

namespace viz::dewarp {

// The AVX2 loops when this processor runs them, else null.
const CellLoops *avx2CellLoops();

}  // namespace viz::dewarp
