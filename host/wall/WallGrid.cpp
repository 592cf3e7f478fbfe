/*
 * Splits the window by integer arithmetic into a near-square grid and takes the gap from inner
 * edges only, so the outer tiles stay flush with the window.
 */
#include "WallGrid.h"

#include <algorithm>
#include <cmath>

std::vector<TileRect> GridTiles(int count, int width, int height, int gap) {
    std::vector<TileRect> tiles;
    if (count <= 0)
        return tiles;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    // Five tiles give 3 columns and (5 + 2) / 3 = 2 rows, with the last cell left empty.
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Edges from the window's share of each cell, so that the tiles fill it.
        const int left = column * width / columns;
        const int right = (column + 1) * width / columns;
        const int top = row * height / rows;
        const int bottom = (row + 1) * height / rows;
        TileRect tile;
        tile.x = left + (column > 0 ? gap / 2 : 0);
        tile.y = top + (row > 0 ? gap / 2 : 0);
        // An odd gap of 3 is split into 2 here and 1 on the neighbour's side.
        tile.width = std::max(1, right - (column + 1 < columns ? (gap + 1) / 2 : 0) - tile.x);
        tile.height = std::max(1, bottom - (row + 1 < rows ? (gap + 1) / 2 : 0) - tile.y);
        tiles.push_back(tile);
    }
    return tiles;
}
