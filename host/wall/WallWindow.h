// The wall's one top window on the X display and a child window per tile,
// which the ports play into; tiles follow the window's size, one tile can be
// enlarged to the whole window and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WallGrid.h"

class WallWindow {
public:
    // Opens the display named by DISPLAY and maps a window of width x height
    // (0: most of the screen) with count tiles; on failure returns null with
    // a reason in error.
    static std::unique_ptr<WallWindow> Create(int count, int width, int height,
                                              const std::string &title, std::string &error);
    ~WallWindow();
    WallWindow(const WallWindow &) = delete;
    WallWindow &operator=(const WallWindow &) = delete;

    uint32_t TileWindow(int index) const { return static_cast<uint32_t>(tiles_[index]); }

    struct Events {
        bool quit = false;         // q, or the window closed
        bool layout = false;       // tiles moved or changed size
        std::vector<int> exposed;  // tiles to draw again
    };
    // Handles pending events: resizes re-tile; Enter, Escape, digits and
    // double-clicks enlarge a tile and back; q quits.
    Events Poll();

    // The tile's size now; 0 x 0 while another tile is enlarged.
    TileRect Tile(int index) const;
    // The enlarged tile, -1 for the grid.
    int Enlarged() const { return enlarged_; }
    // Writes text on the tile with the window system's own font, for a tile
    // that has no picture (the shapes need one).
    void WriteOnTile(int index, const std::string &text);

private:
    WallWindow() = default;
    void Layout();
    void Toggle(int index);  // enlarges the tile, or goes back to the grid
    void OnKey(void *event, Events &events);

    struct _XDisplay *display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
    struct _XGC *gc_ = nullptr;
    std::vector<unsigned long> tiles_;
    std::vector<TileRect> rects_;
    int width_ = 0;
    int height_ = 0;
    int enlarged_ = -1;
    int selected_ = 0;             // the tile Enter enlarges: the last one clicked
    std::string digits_;           // a tile number being typed
    unsigned long lastClick_ = 0;  // time of the last click, for double-clicks
    int lastClickTile_ = -1;
};
