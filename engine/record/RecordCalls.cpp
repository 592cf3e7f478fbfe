/*
 * Maps integer handles to shared recorders: opening registers a recorder in the record table,
 * input looks it up, and closing takes it out before closing it. Each call keeps its own
 * shared_ptr, so a recorder still taking input while another thread closes its handle is not
 * destroyed under that call.
 */
#include "engine/record/RecordCalls.h"

#include "VEDAVizozuDefs.h"
#include "engine/base/EngineThread.h"
#include "engine/record/RecordTable.h"

namespace viz {

int32_t openStreamRecord(const void *params, const MediaInfo *info, uint32_t *handle) {
    if (params == nullptr || info == nullptr || handle == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    std::unique_ptr<StreamRecorder> opened;
    const int32_t status = StreamRecorder::open(params, *info, opened);
    if (status != RY_OK) {
        return status;
    }
    std::shared_ptr<StreamRecorder> recorder(std::move(opened));
    const uint32_t added = RecordTable::instance().add(recorder);
    // 0 means the table took nothing. No caller gets a handle to close this recorder with, so it
    // is closed here.
    if (added == 0) {
        (void)recorder->close(false);
        return RY_E_TOO_MANY;
    }
    *handle = added;
    return RY_OK;
}

int32_t inputRecordData(uint32_t handle, const void *data, int32_t length, const MediaInfo *info) {
    const std::shared_ptr<StreamRecorder> recorder = RecordTable::instance().find(handle);
    if (!recorder) {
        return RY_E_BAD_HANDLE;
    }
    return info == nullptr ? RY_E_BAD_ARGUMENT : recorder->input(data, length, *info);
}

int32_t closeStreamRecord(uint32_t handle) {
    const std::shared_ptr<StreamRecorder> recorder = RecordTable::instance().remove(handle);
    if (!recorder) {
        return RY_E_BAD_HANDLE;
    }
    // From inside a callback the disk must not hold up the engine's thread.
    return recorder->close(onEngineThread());
}

}  // namespace viz
