/*
 * Validates shape records and keeps them in a list that is replaced rather than edited.
 * readShapeRecord() copies a record out of the host's memory and checks the copy; apply() then
 * builds a changed copy of the list and swaps it in. A snapshot handed out earlier therefore keeps
 * its contents for as long as someone holds it.
 */
#include "engine/shapes/ShapeList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VEDAVizozuDefs.h"

namespace viz {
namespace {

// Zero passes on purpose: paintOne() then uses a line width of 1 or a font size of 16.
bool usableSize(float value) { return std::isfinite(value) && value >= 0 && value <= 1000; }

const char *checkRecord(const RyShape &r) {
    if (r.kind == RY_SHAPE_REMOVE) {
        return nullptr;
    }
    int32_t least = 0;
    int32_t most = 0;
    switch (r.kind) {
    case RY_SHAPE_RECTANGLE:
    case RY_SHAPE_LINE:
        least = most = 2;
        break;
    case RY_SHAPE_POLYLINE:
        least = 2;
        most = RY_SHAPE_MAX_POINTS;
        break;
    case RY_SHAPE_POLYGON:
        least = 3;
        most = RY_SHAPE_MAX_POINTS;
        break;
    case RY_SHAPE_TEXT:
        least = most = 1;
        break;
    default:
        return "unknown shape kind";
    }
    if ((r.flags & ~static_cast<uint32_t>(RY_SHAPE_FILLED)) != 0) {
        return "unknown shape flag";
    }
    // Comes before the loop below, which relies on the count to stay within r.points.
    if (r.pointCount < least || r.pointCount > most) {
        return "point count out of range for the kind";
    }
    for (int32_t i = 0; i < r.pointCount; ++i) {
        if (!std::isfinite(r.points[i].x) || !std::isfinite(r.points[i].y)) {
            return "a point is not a finite number";
        }
    }
    if (!usableSize(r.lineWidth) || !usableSize(r.fontSize)) {
        return "line width or font size out of range";
    }
    // cairo_show_text() reads up to the terminator, so one must lie inside the field.
    if (r.kind == RY_SHAPE_TEXT && std::memchr(r.text, 0, sizeof r.text) == nullptr) {
        return "text not terminated within its field";
    }
    return nullptr;
}

}  // namespace

int32_t readShapeRecord(intptr_t address, RyShape &record, const char *&reason) {
    if (address == 0) {
        reason = "null shape record";
        return RY_E_SHAPE_RECORD;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(address);
    uint32_t size = 0;
    std::memcpy(&size, bytes, sizeof size);  // read first: it bounds the rest
    if (size != sizeof(RyShape)) {
        reason = "record size is not sizeof(RyShape)";
        return RY_E_SHAPE_RECORD;
    }
    // The check runs on the copy, so what was checked is what gets stored. On a failed check
    // `record` has been overwritten all the same.
    std::memcpy(&record, bytes, sizeof record);
    reason = checkRecord(record);
    return reason == nullptr ? RY_OK : RY_E_SHAPE_RECORD;
}

int32_t ShapeList::apply(const RyShape &record, intptr_t id) {
    const auto same = [id](const Shape &s) { return s.id == id; };
    auto next = std::make_shared<std::vector<Shape>>(*shapes_);
    const auto found = std::find_if(next->begin(), next->end(), same);
    if (record.kind == RY_SHAPE_REMOVE) {
        if (found == next->end()) {
            return RY_E_SHAPE_ID;
        }
        next->erase(found);
    } else if (found != next->end()) {
        // A replaced shape keeps its place: with ids 7 and 8 added in that order, a new record for
        // 7 is still drawn beneath 8. The limit below applies to new ids only.
        found->record = record;
    } else {
        if (next->size() >= RY_SHAPE_MAX_PER_PORT) {
            return RY_E_SHAPE_LIMIT;
        }
        next->push_back(Shape{id, record});
    }
    shapes_ = std::move(next);
    return RY_OK;
}

void ShapeList::clear() { shapes_ = std::make_shared<const std::vector<Shape>>(); }

}  // namespace viz
