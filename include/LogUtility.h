/*
 * LogUtility.h - the one call of the log library, libLogUtility.so
 * (LogUtility.dll on Windows).
 *
 * Tn_Write_Log writes one timestamped line per call: the level, the function
 * name and the text formatted from `format` (printf conventions). Lines go to
 * standard error, or are appended to the file named by the environment
 * variable RY_LOG_FILE when it is set and the file can be opened. Standard
 * output is never written. Safe to call from several threads at once.
 * Each line ends with LF alone, on Windows too; there RY_LOG_FILE is any
 * Windows path (read from the environment as UTF-16).
 *
 * Returns the number of bytes written, or -1 when nothing could be written.
 */
#ifndef RYDISPLAY_PLAYER_LOGUTILITY_H
#define RYDISPLAY_PLAYER_LOGUTILITY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RY_LOG_FILE_ENV "RY_LOG_FILE"

/* On Windows the text is formatted by mingw-w64's C99 printf (gnu_printf),
 * not the system's. */
#if defined(_WIN32)
#if defined(RY_LOG_BUILDING_LIBRARY)
#define RY_LOG_API __declspec(dllexport) __attribute__((format(gnu_printf, 3, 4)))
#else
#define RY_LOG_API __declspec(dllimport) __attribute__((format(gnu_printf, 3, 4)))
#endif
#else
#define RY_LOG_API __attribute__((visibility("default"), format(printf, 3, 4)))
#endif

RY_LOG_API int32_t Tn_Write_Log(int32_t level, const char *function, const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif /* RYDISPLAY_PLAYER_LOGUTILITY_H */
