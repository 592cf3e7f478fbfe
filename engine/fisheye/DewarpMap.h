// DewarpMap.h - where each pixel of a dewarped picture comes from in the
// fisheye picture. The exact geometry is computed only on a coarse grid
// (one point every kCell output pixels) per tile, a tile being one view or
// one panorama strip; the sampler interpolates between the points. So a
// look-at change costs a few thousand projections, not one per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fisheye/FisheyeSettings.h"

namespace viz {

struct DewarpTile {
    int32_t left = 0;  // output pixels
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t columns = 0;  // grid points per row, covering width + one cell
    int32_t rows = 0;
    // Source sample positions (x, y) per grid point, in source pixels with
    // pixel centres at whole numbers, row by row.
    std::vector<float> points;
    // The same positions in 16.16 fixed point, clamped far outside any
    // picture, as the sampler steps through them.
    std::vector<int32_t> fixed;
    // Per cell ((columns - 1) x (rows - 1)): 1 when all four corners look
    // past the lens, so the cell shows black (and a cell that spans the
    // point opposite the lens axis never smears across the picture).
    std::vector<uint8_t> blank;
};

class DewarpMap {
public:
    static constexpr int kLogCell = 4;
    static constexpr int32_t kCell = 1 << kLogCell;

    // Builds the tiles of `settings` (a dewarping layout) for a source of
    // sourceWidth x sourceHeight and an output of width x height.
    void build(const FisheyeSettings &settings, int32_t sourceWidth, int32_t sourceHeight,
               int32_t width, int32_t height);

    const std::vector<DewarpTile> &tiles() const { return tiles_; }

private:
    std::vector<DewarpTile> tiles_;
};

// The degrees a panorama layout spans across and down, so that it can be
// shown with equal angles per pixel between bars; false for the views
// (single, quad), which are made for any shape, and for no layout.
bool panoramaDegrees(const FisheyeSettings &settings, int32_t &across, int32_t &down);

}  // namespace viz
