// Where the wall's tiles go in its window.
#pragma once

#include <vector>

struct TileRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// count tiles in a grid filling width x height: as many columns as the
// square root of count rounded up, as many rows as needed, tiles in reading
// order; gap pixels between neighbouring tiles. Every tile is at least
// 1 x 1, also in a window smaller than the grid.
std::vector<TileRect> GridTiles(int count, int width, int height, int gap);
