// The wall's window where the tool has no window system of its own for it
// (Windows): Create says so and the wall plays headless.
#include "WallWindow.h"

std::unique_ptr<WallWindow> WallWindow::Create(int, int, int, const std::string &,
                                               std::string &error) {
    error = "the wall has no window on this system";
    return nullptr;
}

WallWindow::~WallWindow() = default;

WallWindow::Events WallWindow::Poll() {
    return {};
}

TileRect WallWindow::Tile(int) const {
    return {};
}

void WallWindow::WriteOnTile(int, const std::string &) {}
