/*
 * VEDAVizozu.h - the calls of the player library, libVEDAVizozu.so.
 *
 * The display library calls these by their plain C names, resolved at load
 * time; any player library with the same exports can take the place of ours.
 * Handles are 32-bit values, 0 for none, never pointers. The status values,
 * coder numbers, play modes, message codes and records that our engine
 * defines are documented in VEDAVizozuDefs.h.
 */
#ifndef RYDISPLAY_PLAYER_VEDAVIZOZU_H
#define RYDISPLAY_PLAYER_VEDAVIZOZU_H

#include <stdint.h>

#include "RYDisplay.h" /* MediaInfo, CaptureParams */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(RY_PLAYER_BUILDING_LIBRARY)
/* Define RY_PLAYER_BUILDING_LIBRARY when compiling the library's own sources, or their definitions
   clash with the imported declarations below. */
#define RY_PLAYER_API __declspec(dllexport)
#elif defined(_WIN32)
#define RY_PLAYER_API __declspec(dllimport)
#else
/* Keeps these names exported even under -fvisibility=hidden; without that, looking them up at load
   time would fail. */
#define RY_PLAYER_API __attribute__((visibility("default")))
#endif

/* No calling convention is spelled out here, so host and library must be built with the same
   default, which matters on 32-bit Windows. */
typedef void (*RyPlayerMessageBridge)(intptr_t first, int32_t code, intptr_t third, void *user);
typedef void (*RyPlayerDrawBridge)(intptr_t first, intptr_t drawValue, void *user);
/* The first argument carries an address, hence intptr_t. The second is a byte count: an 8-bit
   4:2:0 picture of 1920 x 1080 with strides 1920, 960 and 960 gives 1920 * 1080 + 2 * 960 * 540 =
   3110400. */
typedef void (*RyPlayerDecodeBridge)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                     const void *frameInfo, void *user);
typedef void (*RyCaptureDataBridge)(intptr_t first, const void *block, int32_t length,
                                    intptr_t fourth, void *user);

RY_PLAYER_API int32_t RY_OpenStream(const MediaInfo *info, uint32_t *port);
RY_PLAYER_API int32_t RY_SetStreamInfo(uint32_t port, const MediaInfo *info);
/* RY_E_BUSY means the frame was not queued. At 25 frames per second the bound of 300 frames is 12
   seconds of backlog, unless the byte bound is met first. */
RY_PLAYER_API int32_t RY_InputData(uint32_t port, const void *data, int32_t length,
                                   const MediaInfo *info);
RY_PLAYER_API int32_t RY_CloseStream(uint32_t port);
RY_PLAYER_API int32_t RY_OpenRecFile(const char *path, uint32_t *port);
RY_PLAYER_API int32_t RY_CloseRecFile(uint32_t port);
RY_PLAYER_API int32_t RY_Play2(uint32_t port, intptr_t window, int32_t mode);
RY_PLAYER_API int32_t RY_Stop(uint32_t port);
RY_PLAYER_API int32_t RY_Pause(uint32_t port, int32_t pause);
/* step is an exponent, not a factor: at 25 frames per second the 40 ms interval becomes 10 ms with
   step 2 and 160 ms with step -2. */
RY_PLAYER_API int32_t RY_SetSpeed(uint32_t port, int32_t step);
RY_PLAYER_API int32_t RY_ResetVideoBuffer(uint32_t port);
RY_PLAYER_API int32_t RY_OneByOne(uint32_t port);
RY_PLAYER_API int32_t RY_GetPictureSize(uint32_t port, int32_t *width, int32_t *height);
/* On a 1920 x 1080 picture, 960, 0, 2000, 540 is accepted and its right edge clipped to 1920,
   which leaves a part of 960 x 540. */
RY_PLAYER_API int32_t RY_ShowRect(uint32_t port, const void *rect); /* four int32 words, or null */
RY_PLAYER_API int32_t RY_Refresh(uint32_t port);
RY_PLAYER_API int32_t RY_SetWindowMode(uint32_t port, intptr_t mode);
RY_PLAYER_API int32_t RY_SetLookAtParam(uint32_t port, intptr_t value, const float *five);
RY_PLAYER_API int32_t RY_PaintShape(uint32_t port, intptr_t first, intptr_t second);
RY_PLAYER_API int32_t RY_PaintClean(uint32_t port);
RY_PLAYER_API int32_t RY_OpenSound(uint32_t port);
RY_PLAYER_API int32_t RY_CloseSound(uint32_t port);
RY_PLAYER_API int32_t RY_StartRecord(uint32_t port, const void *recordParams, uint32_t word257);
RY_PLAYER_API int32_t RY_StopRecord(uint32_t port);
/* The path pointer travels as an integer; a 32-bit type would cut it off on 64-bit builds. */
RY_PLAYER_API int32_t RY_Snapshot(uint32_t port, intptr_t value, intptr_t zero);
RY_PLAYER_API int32_t RY_SnapshotFromFile(const char *src, const char *image, uint32_t first,
                                          uint32_t second, uint32_t third);
/* coder sits second, so image and the words after it move one place from RY_SnapshotFromFile. A
   lookup by plain C name checks no signature, so a mix-up goes unnoticed until the call. */
RY_PLAYER_API int32_t RY_SnapshotFromFile2(const char *src, int32_t coder, const char *image,
                                           uint32_t first, uint32_t second, uint32_t third);
RY_PLAYER_API int32_t RY_SetMSGCallBack(uint32_t port, RyPlayerMessageBridge bridge, void *user);
RY_PLAYER_API int32_t RY_SetDrawCallBack(uint32_t port, RyPlayerDrawBridge bridge, void *user);
RY_PLAYER_API int32_t RY_SetDecodeCallBack(uint32_t port, RyPlayerDecodeBridge bridge, void *user);
RY_PLAYER_API int32_t RY_SetAVDataCallBack(uint32_t capture, RyCaptureDataBridge bridge,
                                           void *user);
RY_PLAYER_API int32_t RY_OpenStreamRecord(const void *recordParams, const MediaInfo *info,
                                          uint32_t *handle);
RY_PLAYER_API int32_t RY_InputRecordData(uint32_t handle, const void *data, int32_t length,
                                         const MediaInfo *info);
/* Check this status even if every feed answered RY_OK: feeding does not wait for the disk, so a
   late write error may show only here. */
RY_PLAYER_API int32_t RY_CloseStreamRecord(uint32_t handle);
/* The handle pointer comes first here, unlike in the other open calls, where it is last. */
RY_PLAYER_API int32_t RY_OpenCaptureSound2(uint32_t *capture, const void *captureParams);
RY_PLAYER_API int32_t RY_StartCaptureSound(uint32_t capture);
RY_PLAYER_API int32_t RY_StopCaptureSound(uint32_t capture);
RY_PLAYER_API int32_t RY_CloseCaptureSound(uint32_t capture);

#ifdef __cplusplus
}
#endif

#endif /* RYDISPLAY_PLAYER_VEDAVIZOZU_H */
