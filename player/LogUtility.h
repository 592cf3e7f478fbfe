/*
 * LogUtility.h - the one call of the log library, libLogUtility.so.
 *
 * Tn_Write_Log writes one timestamped line per call: the level, the function
 * name and the text formatted from `format` (printf conventions). Lines go to
 * standard error, or are appended to the file named by the environment
 * variable RY_LOG_FILE when it is set and the file can be opened. Standard
 * output is never written. Safe to call from several threads at once.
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

__attribute__((visibility("default"), format(printf, 3, 4))) int32_t Tn_Write_Log(
    int32_t level, const char *function, const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif /* RYDISPLAY_PLAYER_LOGUTILITY_H */
