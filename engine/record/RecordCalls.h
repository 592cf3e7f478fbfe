// RecordCalls.h - the stream recorder's C entry points, behind the exports
// of the same names.
#pragma once

#include <cstdint>

#include "RYDisplay.h"

namespace viz {

int32_t openStreamRecord(const void *params, const MediaInfo *info, uint32_t *handle);
int32_t inputRecordData(uint32_t handle, const void *data, int32_t length, const MediaInfo *info);
int32_t closeStreamRecord(uint32_t handle);

}  // namespace viz
