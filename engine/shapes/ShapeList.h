// ShapeList.h - a port's on-screen shapes: the engine's own copies of the
// host's RyShape records (RYDisplay.h), by id, in the order they were first
// added. The list a presenter draws is an immutable snapshot, so the host's
// calls never wait for drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RYDisplay.h"

namespace viz {

struct Shape {
    intptr_t id = 0;
    RyShape record{};
};

using ShapeSnapshot = std::shared_ptr<const std::vector<Shape>>;

// Checks the record at `address` and copies it; RY_OK, or RY_E_SHAPE_RECORD
// with `reason` saying why. Reads no byte beyond the record's size.
int32_t readShapeRecord(intptr_t address, RyShape &record, const char *&reason);

class ShapeList {
public:
    // RY_PaintShape's work on the list: add, replace or remove by id.
    int32_t apply(const RyShape &record, intptr_t id);
    void clear();

    // The shapes as they stand, for a presenter.
    ShapeSnapshot snapshot() const { return shapes_; }

private:
    ShapeSnapshot shapes_ = std::make_shared<const std::vector<Shape>>();
};

}  // namespace viz
