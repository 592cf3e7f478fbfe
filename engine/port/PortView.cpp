/*
 * Applies the host's fisheye and shape changes to a port's shared state, and picks the frame a
 * snapshot writes. A change is made under the port's mutex; if it is accepted, a refresh is
 * requested and the waiting threads are woken. Refusals are reported after the lock is released.
 */
#include "engine/port/PortView.h"

#include <mutex>

#include "engine/fisheye/DewarpStage.h"
#include "engine/log/EngineLog.h"

namespace viz {
namespace {

// Call with the state's mutex held. A refused value leaves the refresh flag alone and wakes
// nobody; with no last picture there is nothing to redraw, so the flag ends up false.
int32_t changed(PortState &state, int32_t status) {
    if (status == RY_OK) {
        state.refresh = state.lastPicture != nullptr;
        state.wakeAll();
    }
    return status;
}

int32_t refused(const char *call, intptr_t value, int32_t status) {
    if (status != RY_OK) {
        (void)refuse(status, call, "value %lld refused (%d)", static_cast<long long>(value),
                     status);
    }
    return status;
}

}  // namespace

int32_t setWindowMode(PortState &state, intptr_t mode) {
    std::unique_lock<std::mutex> lock(state.mutex);
    const int32_t status = changed(state, state.fisheye.setMode(mode));
    lock.unlock();
    return refused("RY_SetWindowMode", mode, status);
}

int32_t setLookAt(PortState &state, intptr_t value, const float *five) {
    std::unique_lock<std::mutex> lock(state.mutex);
    const int32_t status = changed(state, state.fisheye.setLookAt(value, five));
    lock.unlock();
    return refused("RY_SetLookAtParam", value, status);
}

int32_t paintShape(PortState &state, intptr_t record, intptr_t id) {
    RyShape copy{};
    const char *reason = nullptr;
    // The host's record is read here, on its thread, and never again.
    if (readShapeRecord(record, copy, reason) != RY_OK) {
        return refuse(RY_E_SHAPE_RECORD, "RY_PaintShape", "shape %lld refused (%d): %s",
                      static_cast<long long>(id), RY_E_SHAPE_RECORD, reason);
    }
    // Taken only now, so that reading the host's memory never holds up the presenter.
    std::unique_lock<std::mutex> lock(state.mutex);
    const int32_t status = changed(state, state.shapes.apply(copy, id));
    lock.unlock();
    return refused("RY_PaintShape", id, status);
}

int32_t paintClean(PortState &state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.shapes.clear();
    return changed(state, RY_OK);
}

AVFrame *snapshotPicture(const FisheyeSettings &settings, AVFrame *picture) {
    // The caller may get its own frame back, so it must compare the pointers before freeing the
    // result.
    if (!settings.dewarps() || !settings.snapshotView) {
        return picture;
    }
    DewarpStage stage;
    stage.setSettings(settings);
    return stage.dewarpedPicture(picture);
}

}  // namespace viz
