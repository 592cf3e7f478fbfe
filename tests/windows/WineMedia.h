// WineMedia.h - the folder of media tests/windows/make-media.sh made on the
// Linux side, named by RY_WINE_MEDIA (a Unix path, which Wine's Z: drive
// reaches as it is).
#pragma once

#include <cstdlib>
#include <string>

namespace rytest {

inline std::string wineMedia(const std::string &name) {
    const char *dir = std::getenv("RY_WINE_MEDIA");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

}  // namespace rytest
