// EngineLog.h - the engine's log: its own lines and FFmpeg's messages about
// the engine's objects go to Tn_Write_Log (libLogUtility.so), with FFmpeg's
// level numbers (8 fatal, 16 error, 24 warning, 32 info, 40 verbose,
// 48 debug, 56 trace) as the line's level, filtered at the level named by
// RY_ENGINE_LOG_ENV (default warning).
//
// FFmpeg has one log callback per process. The engine installs its own at
// its first open; a message about an object that is not the engine's goes on
// to av_log_default_callback, so a host that uses FFmpeg itself keeps
// FFmpeg's usual standard error output and av_log_set_level. FFmpeg cannot
// tell which callback was set before, so a host with a callback of its own
// sets it after the engine's first open and then receives the engine's
// messages too (documented in RYDisplay.h).
#pragma once

#include <cstdint>

namespace viz {

// Levels, as FFmpeg numbers them.
constexpr int32_t kLogError = 16;
constexpr int32_t kLogWarning = 24;
constexpr int32_t kLogInfo = 32;

// Installs the FFmpeg callback once; cheap after the first call.
void installEngineLog();

// What the engine puts into the `opaque` of every codec context it opens,
// so that messages from FFmpeg's own worker threads are known as ours.
void *engineLogTag();

// The level below which lines are written (FFmpeg numbering): the value of
// RY_ENGINE_LOG_ENV, a name (quiet panic fatal error warning info verbose
// debug trace) or a number; anything else means warning.
int32_t engineLogLevel();

// One line of the engine's own, when `level` passes the filter.
__attribute__((format(printf, 3, 4))) void engineLog(int32_t level, const char *function,
                                                     const char *format, ...);

// Says why `function` refused a call, at the error level, and returns
// `status`: every refusal the engine writes to the log goes through here.
__attribute__((format(printf, 3, 4))) int32_t refuse(int32_t status, const char *function,
                                                     const char *format, ...);

}  // namespace viz
