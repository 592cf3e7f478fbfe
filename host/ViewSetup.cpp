/*
 * Looks option texts up in small name tables and turns them into the library's fisheye value and
 * one test shape, with positions and text size scaled to the picture.
 */
#include "ViewSetup.h"

#include <cstring>

namespace {

struct Named {
    const char *name;
    intptr_t value;
};

constexpr Named kLayouts[] = {{"single", RY_FISHEYE_SINGLE},
                              {"panorama", RY_FISHEYE_PANORAMA},
                              {"dual", RY_FISHEYE_DUAL_PANORAMA},
                              {"quad", RY_FISHEYE_QUAD}};
constexpr Named kMounts[] = {
    {"ceiling", RY_FISHEYE_CEILING}, {"wall", RY_FISHEYE_WALL}, {"table", RY_FISHEYE_TABLE}};

// The match is exact and case-sensitive; an empty name finds nothing.
std::optional<intptr_t> Find(const Named *table, size_t count, const std::string &name) {
    for (size_t i = 0; i < count; ++i) {
        if (name == table[i].name)
            return table[i].value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<intptr_t> FisheyeModeValue(const std::string &text) {
    const size_t colon = text.find(':');
    // Without a colon substr takes the whole text and the mount is the ceiling. "quad:wall" gives
    // quad and wall; "quad:" fails, since its mount is empty.
    const auto layout = Find(kLayouts, std::size(kLayouts), text.substr(0, colon));
    const auto mount = colon == std::string::npos
                           ? std::optional<intptr_t>(RY_FISHEYE_CEILING)
                           : Find(kMounts, std::size(kMounts), text.substr(colon + 1));
    if (!layout || !mount)
        return std::nullopt;
    return *layout | *mount | RY_FISHEYE_SNAPSHOT_VIEW;
}

bool IsTestShape(const std::string &text) { return text == "rect" || text == "label"; }

void ApplyView(CodecContext *context, const std::string &fisheye, const std::string &shape,
               int width, int height) {
    if (const auto mode = FisheyeModeValue(fisheye)) {
        RySetFishEyeMode(context, 0, *mode);
    }
    if (!IsTestShape(shape))
        return;
    // The record lives on the stack and its address is passed as an integer.
    RyShape record{};
    record.size = sizeof record;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (shape == "rect") {
        record.kind = RY_SHAPE_RECTANGLE;
        record.color = 0xff00ff00u;
        record.lineWidth = 3;
        record.pointCount = 2;
        // Two opposite corners: for 1920x1080 they are (640, 360) and (1280, 720).
        record.points[0] = {w / 3, h / 3};
        record.points[1] = {w * 2 / 3, h * 2 / 3};
    } else {
        record.kind = RY_SHAPE_TEXT;
        record.color = 0xffffff00u;
        // At 1920x1080 the text is 90 high and placed at (96, 135).
        record.fontSize = h / 12;
        record.pointCount = 1;
        record.points[0] = {w / 20, h / 8};
        std::strcpy(record.text, "ryplay");
    }
    RyPaintShape(context, reinterpret_cast<intptr_t>(&record), 1);
}
