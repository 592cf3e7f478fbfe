// CaptureCalls.h - the engine's talk capture calls behind the C entry points
// of the same names (RY_OpenCaptureSound2 and the rest).
#pragma once

#include <cstdint>

#include "VEDAVizozu.h"

namespace viz {

int32_t openCapture(uint32_t *capture, const void *captureParams);
int32_t setCaptureBridge(uint32_t capture, RyCaptureDataBridge bridge, void *user);
int32_t startCapture(uint32_t capture);
int32_t stopCapture(uint32_t capture);
int32_t closeCapture(uint32_t capture);

}  // namespace viz
