/*
 * Filters log lines by one process-wide level and hands those that pass to Tn_Write_Log. FFmpeg's
 * messages arrive through the callback that installEngineLog sets, which keeps those about the
 * engine's objects and passes the others to FFmpeg's default. The engine's own lines come through
 * engineLog and refuse, which share writeLine. The address of g_tag links the two sides: a codec
 * context carrying it as opaque is recognised on threads the engine did not start.
 */
#include "engine/log/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "LogUtility.h"
#include "VEDAVizozuDefs.h"
#include "engine/base/EngineThread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace viz {
namespace {

char g_tag;  // only its address is used

struct LevelName {
    const char *name;
    int32_t level;
};

constexpr LevelName kLevels[] = {
    {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},     {"trace", AV_LOG_TRACE},
};

int32_t levelFromEnvironment() {
    const char *text = std::getenv(RY_ENGINE_LOG_ENV);
    if (text == nullptr || *text == '\0') {
        return AV_LOG_WARNING;
    }
    for (const LevelName &entry : kLevels) {
        if (std::strcmp(text, entry.name) == 0) {
            return entry.level;
        }
    }
    // The whole text must be a number in range: "24" gives 24, while "24x" stops at the x and "99"
    // lies above AV_LOG_TRACE, so both give the warning level.
    char *end = nullptr;
    const long number = std::strtol(text, &end, 10);
    return (*end == '\0' && number >= AV_LOG_QUIET && number <= AV_LOG_TRACE)
               ? static_cast<int32_t>(number)
               : AV_LOG_WARNING;
}

// A message is the engine's when it comes from an engine thread, or names a
// codec context the engine opened (FFmpeg's frame threads log through copies
// of it, which keep its opaque).
bool aboutEngineObject(void *object) {
    if (onEngineThread()) {
        return true;
    }
    if (object == nullptr) {
        return false;
    }
    // FFmpeg's logging requires an object to start with its AVClass pointer. The class name is
    // compared before the cast, since opaque can be read only from a real AVCodecContext.
    const AVClass *avClass = *static_cast<const AVClass *const *>(object);
    return avClass != nullptr && avClass->class_name != nullptr &&
           std::strcmp(avClass->class_name, "AVCodecContext") == 0 &&
           static_cast<const AVCodecContext *>(object)->opaque == &g_tag;
}

void onFfmpegMessage(void *object, int level, const char *format, va_list args) {
    if (!aboutEngineObject(object)) {
        av_log_default_callback(object, level, format, args);
        return;
    }
    if (level > engineLogLevel()) {
        return;
    }
    // FFmpeg sends some lines in pieces: keep them per thread up to the
    // newline, and write each line once.
    thread_local std::string pending;
    // FFmpeg updates this after each piece, so that only the start of a line gets the context
    // prefix; it must outlive the call, like pending.
    thread_local int printPrefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    pending += piece;
    if (pending.empty() || pending.back() != '\n') {
        return;
    }
    // The newline only marked the end of the line and is not passed on.
    pending.pop_back();
    (void)Tn_Write_Log(level, "FFmpeg", "%s", pending.c_str());
    pending.clear();
}

}  // namespace

void installEngineLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(onFfmpegMessage); });
}

void *engineLogTag() { return &g_tag; }

int32_t engineLogLevel() {
    // Read once, on the first call; later changes to the environment have no effect.
    static const int32_t level = levelFromEnvironment();
    return level;
}

namespace {

void writeLine(int32_t level, const char *function, const char *format, va_list args) {
    if (level > engineLogLevel()) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    (void)Tn_Write_Log(level, function, "%s", text);
}

}  // namespace

void engineLog(int32_t level, const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(level, function, format, args);
    va_end(args);
}

// The status comes back even when the level filter drops the line, so a caller can log and return
// in one statement.
int32_t refuse(int32_t status, const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(kLogError, function, format, args);
    va_end(args);
    return status;
}

}  // namespace viz
