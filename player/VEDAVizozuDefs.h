/*
 * VEDAVizozuDefs.h - the values our player library defines: status values,
 * coder numbers, play modes, message codes and the records it hands to
 * callbacks. Hosts see these values unchanged through libRYDisplay.so.
 */
#ifndef RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H
#define RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H

#include <stdint.h>

/* Status values. 0 (or a positive value where a call says so) is success.
 * -1 is left to the display library, which uses it for its own failures. */
#define RY_OK 0
#define RY_E_BAD_HANDLE (-2)      /* unknown, closed or wrong-kind handle */
#define RY_E_BAD_ARGUMENT (-3)    /* null pointer, value out of range */
#define RY_E_NOT_SUPPORTED (-4)   /* the call is not supported by this engine */
#define RY_E_BUSY (-5)            /* input queue full: the frame was not taken, nothing lost */
#define RY_E_NO_PICTURE (-6)      /* no picture decoded yet */
#define RY_E_UNSUPPORTED_CODER (-7) /* video frame of a coder the engine cannot decode */
#define RY_E_NEED_KEY_FRAME (-8)  /* the decoder needs a key frame; feed from the next one */
#define RY_E_IMAGE_FORMAT (-9)    /* snapshot path with an unknown extension */
#define RY_E_IO (-10)             /* a path that cannot be opened, written or read */
#define RY_E_NO_DISPLAY (-11)     /* no reachable X display, or no such window */
#define RY_E_IN_CALLBACK (-12)    /* call not allowed from inside the port's own callback */
#define RY_E_NO_MEMORY (-13)      /* an allocation failed */
#define RY_E_DECODER (-14)        /* the decoder could not be opened */

/* Coder numbers (MediaInfo.videoCoder). */
#define RY_VIDEO_CODER_H264 96
#define RY_VIDEO_CODER_H265 150

/* MediaInfo.MediaType values. */
#define RY_MEDIA_VIDEO 0
#define RY_MEDIA_AUDIO 1

#endif /* RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H */
