/*
 * RYDisplay.h - the one header a host includes to use libRYDisplay.so.
 *
 * Every record is little-endian and declared with fixed-width fields. Offsets
 * are those of the 32-bit interface; on a 64-bit build only fields that hold a
 * pointer widen (CodecContext.object, FrameHeader.data, CodecFrame.data), and
 * every offset is checked below with static assertions.
 *
 * Status values: every export returns a signed 32-bit status. -1 is the
 * library's own failure value; 1 is the success of the exports that open an
 * object or close a display or a talk capture; any other value is passed
 * through unchanged from the player library; the values our engine defines
 * are below, with their names, and "Results of the exports" above the
 * exports says which export can give which.
 *
 * The header compiles as C11 and as C++.
 *
 * Threads and callbacks:
 * - Calls on one CodecContext are made one at a time: the library takes no
 *   lock. Calls on different contexts may be made from any threads at once.
 *   A host that breaks the rule (say, two threads feeding one context) gets
 *   wrong pictures or -1, but no player stream is lost or left running and
 *   no memory is used after it was freed.
 * - Callbacks arrive on the player's threads: every callback of one live
 *   display (message, position, draw) on that stream's presenter thread, one
 *   at a time and in order (after a reopen made from inside a callback, the
 *   new stream's callbacks may begin before that callback returned); a talk
 *   capture's codec callback on its capture thread. They never arrive on a
 *   thread of the host's.
 * - From inside any callback a host may call any export, on its own context
 *   or another: also RyCloseCodecObject, RyCloseRecordObject, RyCloseTalk,
 *   and RyInputData with a frame of another video coder (which reopens the
 *   player stream). A close returns as it always does; once it returned no
 *   callback of that object starts, the callback the host closed from runs
 *   to its end, and the object's memory is freed when it returns. Hosts
 *   must not touch their own record of a closed object after the callback
 *   has returned.
 * - A close made on a host's thread waits for the object's callback that is
 *   running, if one is: do not close while holding a lock that the object's
 *   callbacks take.
 *
 * Live frames: RyInputData takes one whole access unit per call (every NAL
 * unit of one picture) in Annex B, with three- or four-byte start codes; a
 * key frame carries its parameter sets in front of its first slice. The
 * bytes at FrameHeader.data are copied during the call: the host may reuse
 * the buffer as soon as the call returned. FrameHeader.wordA is the frame's
 * timestamp in milliseconds, handed back in PositionFrame.position when its
 * picture is shown.
 *
 * Windows: PlayRecord.window is the id of an X11 window on the display named
 * by DISPLAY (on Windows the window's HWND, whose 32 significant bits the
 * word holds), into which the pictures are scaled; window 0 plays headless
 * (every callback still arrives, nothing is drawn).
 *
 * Log: the player logs through libLogUtility.so (Tn_Write_Log: standard
 * error, or the file named by RY_LOG_FILE), never to standard output. Its
 * own lines (a decoder that does not open, the fallback from MIT-SHM images,
 * X errors of its connections; every refusal it gives a reason for, such as a
 * record file it cannot play or a full port table, at 16) and FFmpeg's
 * messages about the player's own objects are written with FFmpeg's level
 * numbers (16 error, 24 warning, 32 info, 48 debug) as the line's level, up
 * to the level named by the
 * environment variable RY_ENGINE_LOG_ENV: quiet, panic, fatal, error,
 * warning (the default), info, verbose, debug, trace, or FFmpeg's number.
 * FFmpeg has one log callback per process: the player sets its own when it
 * opens its first stream and hands every message that is not about its own
 * objects to av_log_default_callback, FFmpeg's standard one, so a host that
 * uses FFmpeg itself keeps its usual output and av_log_set_level. FFmpeg
 * cannot say which callback was set before, so a host with a callback of
 * its own sets it after the first stream opened; it then receives the
 * player's FFmpeg messages too.
 *
 * Memory: when it opens its first stream the player fixes glibc's mmap and
 * trim thresholds (mallopt M_MMAP_THRESHOLD, M_TRIM_THRESHOLD) at 1 MiB and
 * 2 MiB, where its decoders take them early anyway. Left to itself, glibc
 * raises both after any large block is freed (a 4K picture, or a corrupt
 * stream's that claims a huge size, up to 32 MiB) and then lets each of its
 * arenas, one per decoder thread, keep up to twice that size free: hundreds
 * of MB resident with little in use. A host that sets any of
 * MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_, MALLOC_TOP_PAD_,
 * MALLOC_MMAP_MAX_ or their glibc.malloc tunables in GLIBC_TUNABLES keeps
 * its own; one that calls mallopt itself does so after
 * the first stream opened.
 */
#ifndef RYDISPLAY_API_RYDISPLAY_H
#define RYDISPLAY_API_RYDISPLAY_H

#include <stddef.h>
#include <stdint.h>

/* The version of this interface and of the libraries that implement it. */
#define RY_DISPLAY_VERSION_MAJOR 1
#define RY_DISPLAY_VERSION_MINOR 1
#define RY_DISPLAY_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(RYDISPLAY_BUILDING_LIBRARY)
#define RY_API __declspec(dllexport)
#else
#define RY_API __declspec(dllimport)
#endif
#define RY_CALL __stdcall
#else
#define RY_API __attribute__((visibility("default")))
#define RY_CALL
#endif

#ifdef __cplusplus
#define RY_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RY_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xffffffffu
#define RY_POINTER_BYTES 4
#else
#define RY_POINTER_BYTES 8
#endif

/* The environment variable that sets the player's log level (see above). */
#define RY_ENGINE_LOG_ENV "RY_ENGINE_LOG_LEVEL"

/* Video coder numbers the library knows. */
#define RY_CODER_H264 96
#define RY_CODER_H265 150

/*
 * Status values of our player library, passed through unchanged by the
 * exports. 0 (or a positive value where a call says so) is success; -1 is
 * the display library's own failure value. Ranges by subsystem: -2 to -19
 * the live path, -20 to -29 recording, -30 to -39 record files, -40 to -49
 * sound and talk, -50 to -59 fisheye views and shapes, -60 to -69 limits.
 * -12 is no longer answered: every call may be made from inside a callback.
 *
 * Recording (-20 to -29): RY_StartRecord, RY_StopRecord and the stream
 * recorder (RY_OpenStreamRecord, RY_InputRecordData, RY_CloseStreamRecord).
 * A refused start or open creates no file.
 * Record files (-30 to -39): RY_OpenRecFile and the snapshots from a file
 * answer these at once, and log the reason with Tn_Write_Log.
 *
 * RY_STATUS_TABLE is the one list of them: X(name, value, meaning) for each.
 * Every name below is an integer constant made from it (an enumerator in C,
 * a constexpr int32_t in C++); a host may expand it with an X of its own to
 * build its texts, as ryplay does.
 */
#define RY_STATUS_TABLE(X)                                                                        \
    X(RY_OK,                            0, "success")                                             \
    X(RY_E_LIBRARY,                    -1, "the display library's own failure: null record, no "  \
                                           "object, an object of another kind, or a frame it "    \
                                           "dropped")                                             \
    X(RY_E_BAD_HANDLE,                 -2, "unknown, closed or wrong-kind handle")                \
    X(RY_E_BAD_ARGUMENT,               -3, "null pointer, value out of range")                    \
    X(RY_E_NOT_SUPPORTED,              -4, "the call is not supported by this engine")            \
    X(RY_E_BUSY,                       -5, "input queue full: the frame was not taken, nothing "  \
                                           "lost; give the same frame again a little later")      \
    X(RY_E_NO_PICTURE,                 -6, "no picture decoded yet")                              \
    X(RY_E_UNSUPPORTED_CODER,          -7, "video frame of a coder the engine cannot decode")     \
    X(RY_E_NEED_KEY_FRAME,             -8, "the decoder needs a key frame; feed from the next "   \
                                           "one (the display drops other frames with -1 until "   \
                                           "one comes)")                                          \
    X(RY_E_IMAGE_FORMAT,               -9, "snapshot path with an unknown extension")             \
    X(RY_E_IO,                        -10, "a path that cannot be opened, written or read")       \
    X(RY_E_NO_DISPLAY,                -11, "no reachable X display, or no such window")           \
    X(RY_E_NO_MEMORY,                 -13, "an allocation failed")                                \
    X(RY_E_DECODER,                   -14, "the decoder could not be opened")                     \
    X(RY_E_TOO_MANY,                  -15, "every port slot is in use (RY_MAX_PORTS)")            \
    /* Recording. */                                                                              \
    X(RY_E_RECORD_PATH,               -20, "empty or unterminated path, or an extension other "   \
                                           "than .ts, .mkv, .mp4 (any case)")                     \
    X(RY_E_RECORD_EXISTS,             -21, "a file (or anything else) is already at the path; "   \
                                           "it is never replaced or truncated")                   \
    X(RY_E_RECORD_CREATE,             -22, "the file cannot be created: no such folder, no "      \
                                           "permission, the path is a folder")                    \
    X(RY_E_RECORD_RUNNING,            -23, "RY_StartRecord on a port that records already")       \
    X(RY_E_RECORD_NOT_RUNNING,        -24, "RY_StopRecord on a port that does not record")        \
    X(RY_E_RECORD_DISK_FULL,          -25, "writing failed: disk full, quota or file size limit") \
    X(RY_E_RECORD_WRITE,              -26, "writing failed otherwise (an I/O error)")             \
    X(RY_E_RECORD_CODER,              -27, "a video frame of a coder other than the record's; "   \
                                           "not taken, the record goes on")                       \
    X(RY_E_RECORD_NO_KEY_FRAME,       -28, "a video frame before the record's first key frame "   \
                                           "(H.264 IDR, H.265 IRAP): dropped, the record goes "   \
                                           "on")                                                  \
    X(RY_E_RECORD_EMPTY,              -29, "the record ended before any key frame with "          \
                                           "parameter sets: there was nothing to play, the file " \
                                           "was removed")                                         \
    /* Record files. */                                                                           \
    X(RY_E_FILE_NOT_FOUND,            -30, "no file at the path (a file that cannot be read: "    \
                                           "-10)")                                                \
    X(RY_E_FILE_NOT_MEDIA,            -31, "empty, cut short before its headers, or not a media " \
                                           "file")                                                \
    X(RY_E_FILE_NO_VIDEO,             -32, "no H.264 or H.265 video: only audio, or another "     \
                                           "coder")                                               \
    X(RY_E_FILE_CODER,                -33, "RY_SnapshotFromFile2: the coder does not match the "  \
                                           "file's")                                              \
    X(RY_E_FILE_OFFSET,               -34, "snapshot offset past the file's last picture")        \
    /* Sound and talk. */                                                                         \
    X(RY_E_NO_SOUND_DEVICE,           -40, "no sound device could be opened (no driver, no "      \
                                           "card, the capture input missing); video plays on "    \
                                           "without sound")                                       \
    X(RY_E_UNSUPPORTED_AUDIO_CODER,   -41, "audio frame of a coder that is not one of the "       \
                                           "RY_AUDIO_CODER_ values, with sound open: refused")    \
    X(RY_E_CAPTURE_PARAMS,            -42, "CaptureParams out of range: nothing was opened")      \
    X(RY_E_AUDIO_CORRUPT,             -43, "audio frame that does not decode: dropped, sound "    \
                                           "goes on")                                             \
    X(RY_E_SOUND_DEVICE_LOST,         -44, "the capture device went away: no more blocks come")   \
    X(RY_E_AUDIO_ENCODER,             -45, "the capture's encoder could not be opened")           \
    /* Fisheye views and shapes. */                                                               \
    X(RY_E_FISHEYE_MODE,              -50, "RY_SetWindowMode: not a RY_FISHEYE_ mode value")      \
    X(RY_E_LOOKAT_VALUE,              -51, "RY_SetLookAtParam: not a RY_LOOKAT_ value")           \
    X(RY_E_SHAPE_RECORD,              -52, "RY_PaintShape: malformed shape record; nothing "      \
                                           "changed")                                             \
    X(RY_E_SHAPE_LIMIT,               -53, "RY_PaintShape: the port holds RY_SHAPE_MAX_PER_PORT " \
                                           "shapes")                                              \
    X(RY_E_SHAPE_ID,                  -54, "RY_PaintShape: removal of an id the port does not "   \
                                           "hold")                                                \
    /* Limits. */                                                                                 \
    X(RY_E_PICTURE_TOO_LARGE,         -60, "the parameter sets give a picture beyond the "         \
                                           "size bound (RY_PICTURE_MAX_SIDE below): the "          \
                                           "frame, or the record file, is refused before "         \
                                           "any decoder sees it")

#ifdef __cplusplus
#define RY_STATUS_CONSTANT(name, value, meaning) constexpr int32_t name = value;
#else
#define RY_STATUS_CONSTANT(name, value, meaning) enum { name = value };
#endif
RY_STATUS_TABLE(RY_STATUS_CONSTANT)
#undef RY_STATUS_CONSTANT

/*
 * Message codes. The player sends these codes; the display library hands
 * 256 to 259 to the host's message callback as 25 to 28 (RY_HOST_MSG_...
 * below) and every other code unchanged, so a host meets 25 to 28, 260 and
 * the codes of the ranges below as they come. The host's callback receives
 * the code and the address of the display's copy of the last RecordParams
 * given to RyStartRecord (zeroed before the first), valid during the call;
 * the "third" value named below is the player's and does not reach the host.
 * A host ignores codes it does not know. Ranges: 256 to 269 the live path,
 * 270 to 279 recording, 280 to 289 record files, 290 to 299 sound and talk,
 * 300 to 309 fisheye views and shapes.
 */
#define RY_MSG_FIRST_PICTURE 256     /* first picture presented since open; third: wordA */
#define RY_MSG_KEY_FRAME_NEEDED 257  /* decoder met corrupt data and waits for a key
                                        frame (RY_InputData answers -8); third: wordA */
#define RY_MSG_UNSUPPORTED_CODER 258 /* a video frame of an unknown coder; third: the coder */
#define RY_MSG_INPUT_OVERFLOW 259    /* a frame was refused with RY_E_BUSY; sent once until
                                        the queue takes a frame again; third: 0 */
#define RY_MSG_SIZE_CHANGED 260      /* the picture size changed; third: width << 16 | height */
#define RY_MSG_LATE_PICTURE 261      /* a picture that belongs before one already shown (a B
                                        picture): fed after the held pictures were shown on a
                                        pause of the feed, or of a stream whose SPS does not
                                        announce reordering, before the decoder learned it from
                                        the pictures; decoded for reference, not shown; sent
                                        once per such picture; third: its wordA */
#define RY_MSG_PICTURE_TOO_LARGE 262 /* a frame was refused with RY_E_PICTURE_TOO_LARGE (a
                                        record file's frames are skipped) and the port waits for
                                        a key frame within the bound; once per refused frame;
                                        third: width << 16 | height, each at most 65535 */

/* The live path's messages as the host's message callback receives them. */
#define RY_HOST_MSG_FIRST_PICTURE 25     /* RY_MSG_FIRST_PICTURE: the first picture was shown */
#define RY_HOST_MSG_KEY_FRAME_NEEDED 26  /* RY_MSG_KEY_FRAME_NEEDED: corrupt data; RyInputData
                                            answers -8, then -1, until the next key frame */
#define RY_HOST_MSG_UNSUPPORTED_CODER 27 /* RY_MSG_UNSUPPORTED_CODER: frames of a coder that
                                            cannot be decoded are refused (-7) */
#define RY_HOST_MSG_INPUT_OVERFLOW 28    /* RY_MSG_INPUT_OVERFLOW: a frame was refused with -5 */
/* RY_MSG_SIZE_CHANGED (260) and RY_MSG_PICTURE_TOO_LARGE (262) reach the host unchanged. */

/* Recording messages (270 to 279), about the record of a playing port
 * (RY_StartRecord). Whatever happens to its record, the port goes on
 * playing. Once a record has ended with 272 to 275 the port records no
 * more; RY_StopRecord then answers that record's status. RyStopRecord
 * returns once the file is complete, except from inside a callback, where it
 * returns at once and 271 tells when the file is complete. A video coder
 * change (RyInputData with another coder reopens the player stream) and
 * RyCloseCodecObject end the record with its file complete, and no message
 * follows. */
#define RY_MSG_RECORD_STARTED 270     /* the file was created and the record runs; third: 0 */
#define RY_MSG_RECORD_FINISHED 271    /* the record ended, the file is complete;
                                         third: the video frames written */
#define RY_MSG_RECORD_DISK_FULL 272   /* record ended: disk full or file size limit; the file
                                         holds what was written before, up to a whole unit */
#define RY_MSG_RECORD_WRITE_ERROR 273 /* record ended: another write error; as 272 */
#define RY_MSG_RECORD_TOO_SLOW 274    /* record ended: the disk did not keep up and the record's
                                         buffer (word 258) filled; the file is complete up to
                                         the last frame the buffer held */
#define RY_MSG_RECORD_EMPTY 275       /* record ended before a key frame with parameter sets:
                                         no file is left */
#define RY_MSG_RECORD_AUDIO_LOST 276  /* audio frames of the record could not be written (an
                                         unknown coder, undecodable data); sent once per
                                         record, the video goes on; third: the audio coder */

/* Record file messages (280 to 289). */
#define RY_MSG_FILE_END 280          /* a record file's last picture was presented; it stays
                                        shown; third: its timestamp (ms from the start) */

/* Sound and talk messages (290 to 299). */
#define RY_MSG_UNSUPPORTED_AUDIO_CODER 290 /* an audio frame of an unknown coder with sound open;
                                              once per port; third: the coder */
#define RY_MSG_SOUND_DEVICE_LOST 291 /* the sound device went away; the port's sound stays off
                                        until RY_CloseSound and RY_OpenSound; third: 0 */

/* Fisheye and shape messages (300 to 309). */

/*
 * Audio coder numbers (StreamDescriptor.audioCoder, MediaInfo.audioCoder,
 * CaptureParams word 4). 0 means 2 wherever a coder is read. G.711, G.726
 * and PCM are 8 kHz mono; AAC carries its own rate and channels.
 * Sound out: an audio frame holds any whole number of samples of its coder
 * (G.711 one byte per sample, G.726 two samples per byte, PCM two bytes per
 * sample), an AAC frame one or more whole ADTS frames. Talk capture: a block
 * holds the block duration in that coding (PCM at the capture's rate and
 * channels), an AAC block exactly one ADTS frame (see the talk values).
 */
#define RY_AUDIO_CODER_G711U 1    /* G.711 mu-law */
#define RY_AUDIO_CODER_G711A 2    /* G.711 A-law, the default */
#define RY_AUDIO_CODER_G726 3     /* G.726, 32 kbit/s: 4-bit codes, RFC 3551 packing (the
                                     first sample in the low bits of a byte) */
#define RY_AUDIO_CODER_AAC 4      /* AAC in ADTS frames (header on every frame) */
#define RY_AUDIO_CODER_PCM 5      /* 16-bit little-endian PCM */

/*
 * Record parameters (RecordParams words 256 to 258). Bytes 0 to 1023 hold the
 * path of the file to write, zero-terminated, UTF-8, opened exactly as given
 * (no shell, no expansion). Its extension picks the container:
 *   .ts   MPEG-TS; every frame reaches the file as it is written.
 *   .mkv  Matroska; a cluster is closed, and written, at least every 250 ms.
 *   .mp4  fragmented MP4, a fragment per key frame; the file's header is
 *         written with the first fragment.
 * The file is written in place under its own name, never under a temporary
 * one: none of the three needs its end to play, so after a crash the file
 * plays up to what was written. What a crash (or a kill) loses: MPEG-TS
 * the frames not yet written (the writer runs every 20 ms); Matroska the
 * open cluster, at most 250 ms; MP4 the group of pictures being written
 * (the file plays up to the last key frame; killed in its first group of
 * pictures it is empty). A clean end completes the file (Matroska: index
 * and duration; MP4: the fragment index and the duration in its header).
 * After a write error the file is cut back to its last whole unit (packet,
 * cluster or fragment), so that it ends cleanly; a record that had no frame
 * whole in its file by then leaves no file. A record started where not even
 * 64 KiB fit (a full disk, quota or file size limit) is refused with
 * RY_E_RECORD_DISK_FULL and leaves no file. A path where anything exists
 * already (a file, a folder, a symlink) is refused with RY_E_RECORD_EXISTS
 * and left as it is.
 *
 * The file starts with a key frame and its parameter sets: parameter sets a
 * stream sent only once are kept and written in-band before each key frame
 * that lacks them. Timestamps are the frames' wordA (milliseconds), gaps
 * kept, with the first picture at 0 (MPEG-TS, which has no time before 0:
 * at the stream's decoding delay, one frame interval for each frame that B-
 * frames make it decode before its turn, 0 without B-frames); decoding times
 * follow the stream's own order, and each track lasts as long as what it
 * holds (AAC's encoder priming and the silence that fills its last frame are
 * not written). Audio, by RY_AUDIO_CODER_* of the stream:
 *   coder          .ts            .mkv             .mp4
 *   1 G.711 mu-law AAC            AAC              AAC
 *   2 G.711 A-law  AAC            AAC              AAC
 *   3 G.726        AAC            AAC              AAC
 *   4 AAC ADTS     as is (ADTS)   as is (raw AAC)  as is (raw AAC)
 *   5 PCM          AAC            as is            AAC
 * "AAC" is FFmpeg's AAC encoder, 8 kHz mono, 32 kbit/s; G.726 is read as
 * 32 kbit/s with RFC 3551 packing (libavcodec's "g726le"). Audio before the
 * first key frame is not written. The file's header waits, after the first
 * key frame, for 16 video frames (their order gives the decoding times) and
 * the first audio frame (not with word 257 = 1), at most 1 s of stream
 * time: audio that starts later than that is not recorded.
 * Video frames that do not start with an Annex B start code are not
 * written.
 *
 * Writing runs on a thread of the record's own, behind a buffer bounded by
 * word 258: the frame path never waits for the disk.
 */
#define RY_RECORD_WORD_SYNC 256       /* 0: data reaches the operating system as it is written
                                         (survives a crash of the process); 1: the file is also
                                         synced to the disk at each key frame (survives a power
                                         loss, costs disk time) */
#define RY_RECORD_WORD_CONTENT 257    /* 0: video and audio; 1: video only. RY_StartRecord takes
                                         it from its third argument */
#define RY_RECORD_WORD_BUFFER_KB 258  /* the write buffer in KiB; 0 means 16384 (16 MiB); at
                                         least 256, at most 262144 */
#define RY_RECORD_CONTENT_AUDIO_VIDEO 0
#define RY_RECORD_CONTENT_VIDEO_ONLY 1

/* Record file play and snapshot words.
 *
 * Playing a record file: RyOpenCodecObject with objectType 1 and the path at
 * byte 24 opens MPEG-TS, Matroska, MP4/MOV (fragmented ones too, also when
 * cut short) and raw H.264/H.265 Annex B files, with or without audio; with
 * RyOpenSound the file's audio track (a coder of RY_AUDIO_CODER_*) plays
 * with its pictures, within 40 ms, at 1/1 only, never paused; it answers -1 for a file that cannot be played, and the
 * player logs why (RY_E_FILE_... above) with Tn_Write_Log, and -1 without
 * asking the player for a path with no terminating zero in its 1000 bytes. RyInputData
 * answers -1. RyStartPlay plays from the beginning, the first time and
 * after RyStopPlay; the display mode does not change how a file plays: it
 * is always paced by the file's own timestamps times the RyPlayerCtrl
 * speed. Pause, step, speed, buffer reset (goes on from the next key frame),
 * RyShowRect, RyRefreshWindow, RyGetVideoSize, RySnapshot and the draw and
 * position callbacks work as on a live stream. The position of a file's
 * picture is milliseconds from the start of the file (0 the first); a raw
 * file has no timestamps, so its picture n is n * 1000 / frame rate. Every
 * picture reaches the position callback; when the window falls behind, late
 * pictures skip the window and the draw callback. There is no seeking and
 * no duration query. At the end of the file the last picture stays shown
 * and positions stop; the player's RY_MSG_FILE_END does not reach the host,
 * since a record file's display forwards no messages. A host tells the end
 * by positions that stop while it plays unpaused: no position for well over
 * the gap between the last two (one second covers 1/1 and faster).
 *
 * Snapshot from a record file: RySnapshotFromFile answers -1 without asking
 * the player for a path field with no terminating zero in its 1024 bytes.
 * The three words the player takes, in its order (SnapshotRequest words
 * 2052, 2056, 2048):
 *   1. offset: the picture to write is the first whose timestamp (ms from
 *      the start of the file, as in playback) is at or after it; 0 the first
 *      picture. Past the last picture: RY_E_FILE_OFFSET.
 *   2. width of the image in pixels; 0 keeps the picture's width.
 *   3. height of the image; 0 follows the aspect ratio (the picture's height
 *      when both are 0). Either above RY_SNAPSHOT_MAX_SIDE: RY_E_BAD_ARGUMENT.
 * The image is written as for RySnapshot (format by extension, temporary
 * file and rename). The coder of RY_SnapshotFromFile2 is 96 or 150 (others:
 * RY_E_BAD_ARGUMENT); it names the coder of a raw Annex B file whose content
 * is not recognised, and must match the video of any file (RY_E_FILE_CODER). */
#define RY_SNAPSHOT_MAX_SIDE 8192

/*
 * Sound and talk values.
 *
 * Sound out (RY_OpenSound / RY_CloseSound on a port, RyOpenSound /
 * RyCloseSound for a host). A port with sound open decodes its audio frames
 * (MediaInfo.MediaType other than 0, the coder its MediaInfo.audioCoder)
 * during RY_InputData and plays them; RY_InputData then answers
 * RY_E_UNSUPPORTED_AUDIO_CODER (and RY_MSG_UNSUPPORTED_AUDIO_CODER once) for
 * an unknown coder, RY_E_AUDIO_CORRUPT for a frame that does not decode and
 * RY_E_BAD_ARGUMENT for null or empty data. Without sound open audio frames
 * with data are taken (RY_OK) and dropped unread. Coders on sound out: G.711
 * mu-law and A-law, G.726 and PCM frames hold any number of 8 kHz mono
 * samples; an AAC frame one or more ADTS frames.
 *
 * All ports with sound open play into one device stream of the process,
 * RY_SOUND_RATE Hz, RY_SOUND_CHANNELS channels of signed 16-bit samples
 * (mono sound on both), in periods of RY_SOUND_PERIOD_MS; the ports' sound is
 * added, clipped at full scale. The device opens with the first RY_OpenSound
 * and closes with the last RY_CloseSound or RY_CloseStream. Each port has a
 * jitter buffer: after a silence its sound starts RY_SOUND_START_MS after the
 * first frame arrived; when it runs dry the sound fades out and starts over
 * that way; when it held more than RY_SOUND_HIGH_MS throughout a second (a
 * device clock slower than the sender's) the oldest sound is dropped so that
 * RY_SOUND_START_MS stay, with a 2 ms crossfade; it never holds more than
 * RY_SOUND_MAX_MS (the oldest sound goes). Each start and end of sound fades
 * over 2 ms; between them the device stream carries the frames' decoded
 * sound as libswresample turns it into the stream's format, unchanged. A
 * gap in the frames' timestamps (wordA, ms) of more than 20 ms up to 1 s
 * plays as silence while sound is still queued (a buffer that ran dry has
 * let the gap pass already). Sound plays only while the port plays at
 * speed 1/1 and is not paused: pausing, stepping, another speed or RY_Stop
 * fade it out and drop the audio frames fed meanwhile; RY_ResetVideoBuffer
 * drops the sound queued. RY_OpenSound answers RY_E_NO_SOUND_DEVICE when no
 * device opens (video plays on); a device that goes away sends
 * RY_MSG_SOUND_DEVICE_LOST to each port with sound open, whose audio frames
 * are then dropped. RY_OpenSound on a port with sound open and RY_CloseSound
 * on one without answer RY_OK. The device is SDL's (SDL_AUDIODRIVER chooses
 * the driver; "disk" writes the stream to SDL_DISKAUDIOFILE, raw): the engine
 * starts only SDL's audio subsystem, once per process and counted by SDL, so
 * a host's own use of SDL is left as it is. Through RyInputData, audio frames
 * carry the stream's audioCoder (StreamDescriptor byte 10) and pass while the
 * display waits for a video key frame (after a buffer reset or a picture
 * lost): they neither wait for one nor end the wait.
 */
#define RY_SOUND_RATE 48000
#define RY_SOUND_CHANNELS 2
#define RY_SOUND_PERIOD_MS 10
#define RY_SOUND_START_MS 60
#define RY_SOUND_HIGH_MS 120
#define RY_SOUND_MAX_MS 2000

/*
 * Talk capture (RY_OpenCaptureSound2 and the capture calls; RyOpenTalk
 * builds the CaptureParams from its TalkParams). CaptureParams words:
 *   word0   sample rate in Hz, 0: 8000. G.711 and G.726: 8000 only; PCM and
 *           AAC: 8000 to 48000.
 *   word4   the audio coder of the table above, 0: RY_AUDIO_CODER_G711A.
 *   word8   block duration in ms, 0: RY_CAPTURE_BLOCK_MS; 10 to 1000, and
 *           the block must hold whole samples (rate * ms / 1000).
 *   field12 channels, 0: 1. G.711, G.726: 1; PCM and AAC: 1 or 2.
 *   field14 bits per sample of PCM, 0: 16; 16 only.
 *   word16  AAC bit rate in bit/s, 0: 32000; 8000 to 320000.
 *   zero20  0.
 * Anything else: RY_E_CAPTURE_PARAMS and nothing is opened. No capture
 * device (SDL's disk driver: SDL_DISKAUDIOFILEIN missing):
 * RY_E_NO_SOUND_DEVICE. The handle is of its own kind: port calls refuse it
 * and the capture calls refuse port handles (RY_E_BAD_HANDLE).
 *
 * Blocks: between RY_StartCaptureSound and RY_StopCaptureSound, each block
 * reaches the RyCaptureDataBridge of RY_SetAVDataCallBack on the capture's
 * own thread as (capture handle, block, length in bytes, timestamp, user):
 * one block per block duration, each exactly that much sound; the timestamp
 * is the time of the block's first sample in ms of CLOCK_MONOTONIC (low 32
 * bits). Consecutive blocks differ by the block duration, except where the
 * device's clock is set back into step with CLOCK_MONOTONIC (when they drift
 * more than 10 ms apart); timestamps always increase. The block is valid
 * during the call. G.711: one byte per sample; G.726: 4 bits per
 * sample (32 kbit/s); PCM: signed 16-bit little-endian, channels
 * interleaved; AAC: one ADTS frame (header included) of 1024 samples per
 * channel, whatever word8 says (128 ms at 8 kHz); the encoder's look-ahead
 * delivers each AAC block two blocks after its sound was taken (the first
 * ones hold the encoder's start-up silence), with its own sound's timestamp. A bridge that blocks holds
 * the blocks after it back in order, up to RY_CAPTURE_QUEUE_MS of sound;
 * beyond that the oldest are dropped (their timestamps show the gap).
 * RY_StopCaptureSound returns once no bridge call runs (except when made
 * from inside the bridge); RY_CloseCaptureSound stops and closes, and no
 * bridge call runs after it returns; both may be called from inside the
 * bridge (RY_CloseStream may not: the capture's thread is one of the
 * engine's, where it answers RY_E_IN_CALLBACK). A capture device that goes away ends the blocks; the next
 * RY_StartCaptureSound or RY_StopCaptureSound answers
 * RY_E_SOUND_DEVICE_LOST.
 */
#define RY_CAPTURE_RATE 8000
#define RY_CAPTURE_BLOCK_MS 40
#define RY_CAPTURE_BLOCK_MS_MIN 10
#define RY_CAPTURE_BLOCK_MS_MAX 1000
#define RY_CAPTURE_AAC_BIT_RATE 32000
#define RY_CAPTURE_QUEUE_MS 2000
#define RY_MAX_CAPTURES 64      /* captures open at once; beyond: RY_E_TOO_MANY */

/* Fisheye modes and look-at values. */
/*
 * RY_SetWindowMode(port, mode) (RySetFishEyeMode's second value): how the
 * port shows a round fisheye picture. mode = layout | mount | flags.
 *
 * The lens is equidistant (distance from the circle's centre proportional to
 * the angle from the lens axis). Directions are those of a viewer in the
 * room: pan turns right for positive degrees, tilt looks up for positive
 * degrees, tilt 0 is the horizon. Where the picture's top lies: a ceiling
 * camera (looking down) has pan 0 at the top of the circle; a table camera
 * (looking up) at the bottom; a wall camera looks at pan 0, tilt 0 with its
 * lens axis.
 *
 * The dewarped picture is what the window shows and what the draw callback
 * receives (at the window's size; headless at the sizes given below). In a
 * window the views (single, quad) are made for the window's shape and fill
 * it; a panorama keeps equal angles per pixel across and down, as the
 * largest such rectangle centred between black bars (where the draw
 * record's pictureLeft to pictureHeight say), unless the display mode has
 * RY_DISPLAY_STRETCH, which makes it fill the window. The
 * decode callback always receives the camera's picture; RY_Snapshot writes
 * the camera's picture too, unless RY_FISHEYE_SNAPSHOT_VIEW is set, which
 * makes it write the dewarped picture (at the headless size, without shapes).
 * In a layout other than RY_FISHEYE_AS_SENT, RY_ShowRect is kept but not
 * applied. A change shows in the next picture presented; a paused port shows
 * its last picture again at once. Another value answers RY_E_FISHEYE_MODE and
 * changes nothing.
 */
#define RY_FISHEYE_AS_SENT 0        /* the camera's picture, undewarped (the default) */
#define RY_FISHEYE_SINGLE 1         /* one virtual pan-tilt-zoom view: view 0; headless the
                                       picture's size */
#define RY_FISHEYE_PANORAMA 2       /* one panorama around view 0's pan, equal angles per pixel:
                                       ceiling and table 360 degrees wide, the 90 degrees from the
                                       horizon to the lens axis high (headless twice the picture's
                                       width, half its height); wall 180 wide, from 45 above to 45
                                       below the horizon (headless the picture's width, half its
                                       height) */
#define RY_FISHEYE_DUAL_PANORAMA 3  /* two 180-degree panoramas one above the other, each 90
                                       degrees high: ceiling and table the half around view 0's
                                       pan on top, the opposite half below; wall the part above
                                       the horizon on top, the part below it below; headless the
                                       picture's size */
/* A wall camera's 180-degree panoramas (both layouts) are centred across on
 * view 0's pan, not on the lens axis: with the wall's default views (view 0
 * at pan -30) they span pan -120 to 60, and the 30 degrees left of -90 lie
 * outside a 180-degree lens and show black. Set view 0's pan to 0 to centre
 * them on the lens axis. Down, the single panorama is centred on the
 * horizon; view 0's tilt does not move it. */
#define RY_FISHEYE_QUAD 4           /* views 0 to 3 in a 2 x 2 grid: 0 top left, 1 top right,
                                       2 bottom left, 3 bottom right; headless the picture's size */
#define RY_FISHEYE_LAYOUT_MASK 0xff
#define RY_FISHEYE_CEILING 0x000    /* mount: camera on the ceiling, looking down (the default) */
#define RY_FISHEYE_WALL 0x100       /* mount: camera on a wall, looking ahead */
#define RY_FISHEYE_TABLE 0x200      /* mount: camera on a table, looking up */
#define RY_FISHEYE_MOUNT_MASK 0xff00
#define RY_FISHEYE_SNAPSHOT_VIEW 0x10000 /* flag: RY_Snapshot writes the dewarped picture */
/*
 * Changing the mount sets the four views to that mount's defaults: ceiling
 * pan 0, 90, 180, 270 at tilt -45; table the same at tilt 45; wall pan -30,
 * 30, -30, 30 at tilt 20, 20, -20, -20; field of view 90 in all. Changing
 * only the layout keeps the views.
 *
 * RY_SetLookAtParam(port, value, five floats) (RySetFisheyeLookAt):
 *   value 0 to 3: view 0 to 3; floats pan, tilt, field of view (degrees, the
 *     view's horizontal angle: the zoom), the last two unused. Pan is wrapped
 *     into -180 to 180 (view 0's pan also turns the panoramas), tilt clamped
 *     to -90 to 90, field of view to 10 to 150.
 *   value RY_LOOKAT_LENS: floats centre x, centre y, radius (picture pixels,
 *     of the fisheye circle), the lens's field of view (degrees), one unused.
 *     Centre values below 0 mean the picture's centre, a radius of 0 or less
 *     half the picture's shorter side; these are the defaults, with 180
 *     degrees. The centre is clamped into the picture, the radius to 8 to the
 *     picture's diagonal, the field of view to 60 to 360.
 * A float that is not a number answers RY_E_BAD_ARGUMENT, null floats
 * RY_E_BAD_ARGUMENT, another value RY_E_LOOKAT_VALUE; nothing changes then.
 * Views and lens stay set across layout changes and RY_Stop.
 *
 * Through libRYDisplay.so (RySetFishEyeMode, RySetFisheyeLookAt, RyPaintShape,
 * RyPaintClean) these calls answer 0 whatever the engine answers; the engine
 * writes every refusal to the log (Tn_Write_Log) with its status.
 */
#define RY_LOOKAT_VIEW_COUNT 4
#define RY_LOOKAT_LENS 16

/* Shape records. */
/*
 * RY_PaintShape(port, first, second) (RyPaintShape): first = address of an
 * RyShape record, second = the shape's id (any value). A record with kind
 * RY_SHAPE_REMOVE removes the shape of that id (RY_E_SHAPE_ID when there is
 * none); any other kind adds the shape, or replaces the one with the same id.
 * The engine copies the record during the call; the host's memory is not
 * read afterwards. At most RY_SHAPE_MAX_PER_PORT shapes per port; one more
 * answers RY_E_SHAPE_LIMIT. RY_PaintClean(port) removes all. Shapes stay
 * across RY_Stop and buffer resets, and are drawn in the order they were
 * first added.
 *
 * Coordinates are picture pixels (0,0 the top left corner of the camera's
 * picture), so a shape stays on its object: with RY_ShowRect and window
 * scaling its points are mapped to window pixels and drawn there, with line
 * width and font size in window pixels. In a fisheye layout the shapes are
 * drawn on the camera's picture before dewarping and bend with it (line width
 * and font size then in picture pixels). Shapes are drawn anti-aliased after
 * the picture and before the draw callback, so the host can draw on top;
 * the decode callback and snapshots carry no shapes.
 *
 * Malformed records answer RY_E_SHAPE_RECORD, write a line to the log and
 * change nothing: a null address, `size` other than sizeof(RyShape), an
 * unknown kind or flag, a point count out of range for the kind, a
 * coordinate, width or font size that is not a finite number (or a width or
 * size below 0 or above 1000), text not zero-terminated within its field.
 * Nothing beyond sizeof(RyShape) bytes is read.
 */
#define RY_SHAPE_MAX_PER_PORT 256
#define RY_SHAPE_MAX_POINTS 64
#define RY_SHAPE_TEXT_BYTES 64

#define RY_SHAPE_REMOVE 0      /* remove the shape of this id; the other fields are not used */
#define RY_SHAPE_RECTANGLE 1   /* points[0] and points[1]: two opposite corners */
#define RY_SHAPE_LINE 2        /* points[0] to points[1] */
#define RY_SHAPE_POLYLINE 3    /* 2 to RY_SHAPE_MAX_POINTS points, open */
#define RY_SHAPE_POLYGON 4     /* 3 to RY_SHAPE_MAX_POINTS points, closed */
#define RY_SHAPE_TEXT 5        /* text with the left end of its baseline at points[0] */

#define RY_SHAPE_FILLED 1      /* flag: rectangles and polygons filled instead of outlined */

typedef struct RyShapePoint {
    float x;               /* 0: picture pixels */
    float y;               /* 4 */
} RyShapePoint;

typedef struct RyShape {
    uint32_t size;         /*   0: sizeof(RyShape), 616 */
    int32_t kind;          /*   4: RY_SHAPE_... */
    uint32_t color;        /*   8: 0xAARRGGBB; alpha 255 opaque, 0 invisible */
    uint32_t flags;        /*  12: RY_SHAPE_FILLED or 0 */
    float lineWidth;       /*  16: pixels (see above); 0 means 1 */
    float fontSize;        /*  20: text height in pixels; 0 means 16 */
    int32_t pointCount;    /*  24: points used; rectangle and line 2, text 1 */
    uint32_t reserved28;   /*  28: 0 */
    RyShapePoint points[RY_SHAPE_MAX_POINTS]; /* 32 */
    char text[RY_SHAPE_TEXT_BYTES];           /* 544: UTF-8, zero-terminated (text kind) */
    uint8_t reserved608[8];                   /* 608: 0 */
} RyShape;

/*
 * Display modes (RySetDisplayMode, used from the next RyStartPlay): 0 lowest
 * latency, 1 smooth, 2 buffered; any other value plays as 0. Modes 1 and 2
 * pace the pictures by FrameHeader.wordA, which should therefore be the
 * frame's presentation (capture) time in milliseconds, rising from picture
 * to picture in display order; where wordA is 0 throughout, repeats, goes
 * back or jumps by more than 1 s (or four frame intervals of a slower
 * stream), one interval of the frame rate (StreamDescriptor.frameRate,
 * FrameHeader.frameRate) sets that step instead. In a window the picture keeps its
 * shape, centred between black bars; add RY_DISPLAY_STRETCH to the mode
 * (for example RySetDisplayMode(context, 1 | RY_DISPLAY_STRETCH)) to have
 * it fill the window whatever the window's shape. Headless, the draw
 * callback's surface is the picture at its own size either way. The window,
 * the draw callback's pixels and snapshots convert each picture to RGB with
 * the colour matrix and range its stream signals; where it signals none,
 * BT.709 for streams of 720 lines and more, BT.601 below, limited range:
 * the stream's lines decide, also for a fisheye layout or a snapshot made
 * at another size.
 */
#define RY_DISPLAY_STRETCH 0x100

/* CodecContext.objectType values. */
#define RY_OBJECT_RECORD_FILE 1
#define RY_OBJECT_LIVE_STREAM 2

/* Size of the path area of a CodecContext (bytes 24 on). */
#define RY_CONTEXT_PATH_BYTES 1000

/*
 * StreamDescriptor - 32 bytes a host places at byte 24 of a CodecContext
 * before it opens a live stream or a record object. Offsets in the comments
 * count from the start of the descriptor (add 24 for the CodecContext).
 */
typedef struct StreamDescriptor {
    uint16_t streamFlag;   /*  0: 1 gives the stream's flagValue 4 */
    uint8_t reserved2[2];  /*  2 */
    uint16_t MediaType;    /*  4: bits 0 and 1 used (0 = video) */
    uint8_t reserved6[3];  /*  6 */
    uint8_t videoCoder;    /*  9: 96 H.264, 150 H.265; 0 means H.264 on a live stream */
    uint8_t audioCoder;    /* 10: 0 means 2 */
    uint8_t reserved11[5]; /* 11 */
    uint32_t wordA;        /* 16: passed to the stream's MediaInfo unchanged */
    uint16_t width;        /* 20 */
    uint16_t height;       /* 22 */
    uint16_t frameRate;    /* 24: frames per second */
    uint8_t reserved26[6]; /* 26 */
} StreamDescriptor;

/*
 * CodecContext - the host's handle record. The library keeps only `object` in
 * it; it reads `objectType` and the bytes from 24 on (a record file's path or
 * a StreamDescriptor). The host zeroes `object` before the first open.
 */
typedef struct CodecContext {
    uint8_t host0[8];      /*  0: the host's */
    void *object;          /*  8: the library's object, or null */
#if RY_POINTER_BYTES == 4
    uint8_t host12[8];     /* 12: the host's */
#else
    uint8_t host16[4];     /* 16: the host's */
#endif
    int32_t objectType;    /* 20: 1 record file, 2 live stream */
    union {
        StreamDescriptor stream;            /* 24: objectType 2, record objects */
        char path[RY_CONTEXT_PATH_BYTES];   /* 24: objectType 1, zero-terminated */
    } u;
} CodecContext;

/*
 * FrameHeader - accompanies every frame given to RyInputData and
 * RyInputRecordData. frameKind bits 0-1 are the frame's MediaType (0 video),
 * bits 2-6 the frame type.
 */
typedef struct FrameHeader {
    uint8_t reserved0[10];
    uint8_t frameFlag;     /* 10: set by the host; 1 gives the frame's flagValue 4 (live input) */
    uint8_t reserved11;
    uint32_t frameKind;    /* 12: set by the host; bits 0-1 MediaType, bits 2-6 frame type */
    uint8_t reserved16;
    uint8_t coder;         /* 17: set by the host; the frame's coder (a video frame's video coder) */
    uint8_t reserved18[6];
    uint32_t wordA;        /* 24: the host's timestamp, in milliseconds */
    uint16_t width;        /* 28: picture width in pixels, read only when the coder changes */
    uint16_t height;       /* 30: picture height in pixels, read with width */
    uint16_t frameRate;    /* 32: frames per second of a video frame (live input) */
    uint8_t reserved34[2];
    uint32_t wordB;        /* 36: the host's, passed to the frame's MediaInfo unchanged */
    uint8_t reserved40[32];
    const void *data;      /* 72: the frame's media data */
#if RY_POINTER_BYTES == 4
    uint8_t reserved76[12];
#else
    uint8_t reserved80[8];
#endif
    int32_t dataLength;    /* 88: bytes of media data */
} FrameHeader;

/*
 * Live frames (RyInputData) and key frames. A frame is a key frame when its
 * byte 4 (after a four-byte start code) is an SPS (stream coder 96) or a VPS
 * (150), or when, scanning its units from the start (three- or four-byte
 * start codes, never past dataLength, up to the first slice; a unit counts
 * with at least one byte after its header), an SPS or VPS comes before the
 * first slice or that slice is an IDR (H.264 type 5) or IRAP (H.265 types 16
 * to 21) picture: delimiters and SEI units may come first. After RyPlayerCtrl
 * command 5, or once the player answered RY_E_NEED_KEY_FRAME, every frame up
 * to the next key frame is dropped with -1.
 *
 * A key frame may come without its parameter sets when the stream sent them
 * earlier: the player keeps the last ones it received and answers
 * RY_E_NEED_KEY_FRAME only for a key frame whose parameter sets it never
 * received; parameter sets may also come as a frame of their own before
 * the key frame. On corrupt data the player drops what its decoder held and asks
 * for a key frame (message 26); that key frame's picture and every one after
 * it are shown.
 *
 * Held pictures: once no frame has come for two frame intervals (at least
 * 100 ms, at most 250 ms), every picture the decoder still holds (B-frames,
 * frame threads) is shown; modes 1 and 2 pace them out at the frame rate.
 * When frames come again the stream goes on at once, without a key frame,
 * no picture twice or out of order. A B picture fed after such a pause that
 * belongs before a picture already shown is decoded but not shown, and
 * message RY_MSG_LATE_PICTURE (261) counts it; so is one of a stream whose
 * SPS does not announce reordering, which the decoder can only learn from
 * its first B pictures: every picture fed is shown or counted. A step of a
 * paused stream (RyPlayerCtrl command 9) decodes frames until a picture
 * comes out and shows it, a late one too, so that after a pause of the feed
 * each step with one more frame fed shows one picture, whatever the frames'
 * timestamps. In the lowest-latency mode a
 * stream without B-frames gets no added delay; with B-frames each picture
 * waits for the frames it is reordered behind (one to two frame intervals
 * with two B-frames), and the last ones before a pause for the drain.
 *
 * Picture size bound: a picture is at most RY_PICTURE_MAX_SIDE luma samples
 * wide and high and RY_PICTURE_MAX_PIXELS in all, counted on the coded size
 * the SPS gives (before cropping: what a decoder allocates), whatever the
 * chroma format and bit depth. The player reads the size from the parameter
 * sets before a decoder sees them: a frame whose sets give a picture beyond
 * the bound is answered RY_E_PICTURE_TOO_LARGE, message 262 is sent and the
 * frames after it are dropped (-8, then -1) up to the next key frame, whose
 * pictures are shown when it is within the bound; the sets of the refused
 * frame are not kept. A record file beyond it does not open (RyOpenCodecObject
 * -1, logged); one whose pictures grow beyond it later skips them up to the
 * next key frame within it; RySnapshotFromFile answers RY_E_PICTURE_TOO_LARGE.
 * A stream whose size, chroma format or bit depth changes at a key frame
 * plays on: the player shows every picture before it, then opens its
 * decoder again for the new pictures.
 */
#define RY_PICTURE_MAX_SIDE 8192
#define RY_PICTURE_MAX_PIXELS (8192 * 4320)

/* PlayRecord - names the render window for RyStartPlay. */
typedef struct PlayRecord {
    uint32_t host0[4];     /*  0: the host's, copied, never interpreted */
    uint32_t window;       /* 16: the window to render into (an X11 window id; an HWND) */
    uint32_t host20;       /* 20: the host's */
} PlayRecord;

/* RecordParams - 259 words describing a recording; word 257 is passed apart. */
#define RY_RECORD_PARAMS_WORDS 259
#define RY_RECORD_PARAMS_WORD_PASSED 257
typedef struct RecordParams {
    uint32_t words[RY_RECORD_PARAMS_WORDS];
} RecordParams;

/* MediaInfo - the player's 28-byte description of a stream or of one frame, built
 * by the display library from the host's records and read by the player. */
typedef struct MediaInfo {
    uint16_t videoCoder;   /*  0: the stream's video coder; a frame's coder */
    uint16_t audioCoder;   /*  2: the stream's audio coder */
    uint16_t frameRate;    /*  4: frames per second */
    uint16_t reserved6;    /*  6: always 0 */
    uint16_t width;        /*  8: picture width in pixels */
    uint16_t height;       /* 10: picture height in pixels */
    uint16_t frameType;    /* 12: 1 on a live stream; a frame's type (frameKind bits 2-6) */
    uint16_t keyFrame;     /* 14: 1 for a live frame that passes the key-frame test */
    uint16_t MediaType;    /* 16: 0 video, 1 audio (bits 0 and 1 of the host's value) */
    uint16_t flagValue;    /* 18: 4 when streamFlag or frameFlag is 1, else 0 */
    uint32_t wordA;        /* 20: the host's wordA unchanged: a frame's timestamp in milliseconds */
    uint32_t wordB;        /* 24: a frame's wordB unchanged */
} MediaInfo;

/* PlayerCtrlCommand - RyPlayerCtrl's record. */
#define RY_CTRL_PAUSE 1
#define RY_CTRL_RESUME 2
#define RY_CTRL_SET_SPEED 3
#define RY_CTRL_RESET_BUFFER 5
#define RY_CTRL_STEP 9
typedef struct PlayerCtrlCommand {
    uint8_t host0[48];     /*  0: not read */
    int32_t command;       /* 48: 1 pause, 2 resume, 3 speed, 5 reset, 9 step */
    char speed[12];        /* 52: "1/16" ... "1/1" ... "16/1", zero-terminated */
} PlayerCtrlCommand;

/* DisplayRect - the part of the picture to show, in picture pixels. */
typedef struct DisplayRect {
    int32_t left;          /*  0 */
    int32_t top;           /*  4 */
    int32_t right;         /*  8: exclusive */
    int32_t bottom;        /* 12: exclusive */
} DisplayRect;

/* LookAtParams - five floats for the fisheye view. */
typedef struct LookAtParams {
    float values[5];
} LookAtParams;

/* SnapshotRequest - RySnapshotFromFile's record. A path whose zero is not
 * inside its field is refused with -1, as is such a path in a CodecContext. */
#define RY_SNAPSHOT_PATH_BYTES 1024
typedef struct SnapshotRequest {
    char sourcePath[RY_SNAPSHOT_PATH_BYTES]; /*    0: record file, zero-terminated */
    char imagePath[RY_SNAPSHOT_PATH_BYTES];  /* 1024: image to write, zero-terminated */
    uint32_t word2048;     /* 2048: handed to the player last */
    uint32_t word2052;     /* 2052: handed to the player first of the three */
    uint32_t word2056;     /* 2056: handed to the player second */
    uint32_t videoCoder;   /* 2060: 150 selects the H.265 variant */
} SnapshotRequest;

/* TalkParams - RyOpenTalk's record; bytes 0 to 19 reach the capture. */
typedef struct TalkParams {
    uint32_t word0;
    uint32_t word4;
    uint32_t word8;
    uint16_t field12;
    uint16_t field14;
    uint32_t word16;
    uint32_t word20;       /* not used */
} TalkParams;

/* CaptureParams - the player's capture record, built from a TalkParams. */
typedef struct CaptureParams {
    uint32_t word0;
    uint32_t word4;
    uint32_t word8;
    uint16_t field12;
    uint16_t field14;
    uint32_t word16;
    uint32_t zero20;       /* always 0 */
} CaptureParams;

/* PositionFrame - handed to the position callback; valid during the call. */
typedef struct PositionFrame {
    uint8_t zero0[52];
    uint32_t position;     /* 52: the host's timestamp of the picture (FrameHeader.wordA) */
} PositionFrame;

/*
 * CodecFrame - handed to the codec callback; 60 bytes, valid during the call.
 * On a 64-bit build `data` covers bytes 28 to 35 and is not aligned.
 */
#pragma pack(push, 4)
typedef struct CodecFrame {
    uint8_t zero0[28];
    const void *data;      /* 28: the captured block */
#if RY_POINTER_BYTES == 4
    uint8_t zero32[12];
#else
    uint8_t zero36[8];
#endif
    int32_t dataLength;    /* 44: bytes in the block */
    uint8_t zero48[12];
} CodecFrame;
#pragma pack(pop)

/* Host callbacks. */
typedef void (*RyMessageCallback)(int32_t code, const void *recordParams, intptr_t user);
typedef void (*RyDrawCallback)(intptr_t drawValue, intptr_t user);
typedef void (*RyPositionCallback)(const void *positionFrame, intptr_t user);
typedef void (*RyCodecCallback)(const void *codecFrame, intptr_t user);

/*
 * Results of the exports. "-1" covers a null CodecContext, an empty one, an
 * object of another kind and a null record pointer where one is needed;
 * "player" is the result of the player call, passed through (our engine's
 * values named). Some exports answer a fixed value by design and do not
 * pass the player's status on; those are marked "always".
 *
 * RyOpenCodecObject       1; -1 (also when the player's open failed: its
 *                         status does not reach the host)
 * RyCloseCodecObject      1, always once there was a display; -1
 * RyStartPlay             player: 0, RY_E_NO_DISPLAY, RY_E_NOT_SUPPORTED (the
 *                         window's visual), RY_E_BAD_HANDLE; -1
 * RyStopPlay              player: 0, RY_E_BAD_HANDLE; -1
 * RyInputData             player: 0, RY_E_BUSY, RY_E_NEED_KEY_FRAME,
 *                         RY_E_PICTURE_TOO_LARGE,
 *                         RY_E_UNSUPPORTED_CODER, RY_E_BAD_ARGUMENT (no data, or
 *                         more than 12 MiB), RY_E_NO_MEMORY, RY_E_BAD_HANDLE (no
 *                         stream after a failed reopen); -1 also for a frame the
 *                         display drops while it waits for a key frame
 * RyGetVideoSize          player: 0, RY_E_NO_PICTURE, RY_E_BAD_ARGUMENT (a null
 *                         pointer), RY_E_BAD_HANDLE; -1
 * RyPlayerCtrl            player: 0, RY_E_BAD_HANDLE; -1 also for an unknown
 *                         command or without a player stream (an unknown speed
 *                         text plays at normal speed)
 * RySetPlayerMessageCallback, RySetCodecCallback
 *                         always 0 with an object; -1
 * RySetVideoDrawCallback, RySetPlayerPositionCallback
 *                         player: 0, RY_E_BAD_HANDLE; -1 without a player stream
 * RyShowRect              always 0 (a rectangle the player refuses with
 *                         RY_E_BAD_ARGUMENT leaves the previous one in force)
 * RyOpenSound, RyCloseSound, RyStartRecord
 *                         player (RY_E_NOT_SUPPORTED where the engine has no
 *                         such part yet); -1
 * RyStopRecord, RySetDisplayMode, RySetFishEyeMode, RySetFisheyeLookAt,
 * RyPaintShape, RyPaintClean
 *                         always 0 with an object (the player's status is not
 *                         passed on); -1
 * RySnapshot              player: 0, RY_E_NO_PICTURE, RY_E_IMAGE_FORMAT, RY_E_IO,
 *                         RY_E_BAD_ARGUMENT, RY_E_NO_MEMORY; -1 without a stream
 * RyRefreshWindow         player: 0, RY_E_NO_PICTURE; -1 without a stream
 * RyAddFisheyeWindow, RyRemoveFisheyeWindow, RySetViewport,
 * RyDestoryPlayWindow, RySetCodecVolume, RyCaptureWindowScreen
 *                         always -1
 * RyCodecOutputInitialize, RyCodecOutputCleanup
 *                         always 1
 * RyCreatePlayWindow      1 (drops the object without closing it); -1
 * RyCreateRecordObject    1; -1
 * RyInputRecordData       player; -1
 * RyCloseRecordObject     player (the close's result); -1
 * RyOpenTalk, RyCloseTalk 1; -1
 * RySnapshotFromFile      player; -1 for a null request
 *
 * RySetDisplayMode takes 0 lowest latency, 1 smooth, 2 buffered (see the
 * player's play modes); any other value plays as 0. It takes effect at the
 * next RyStartPlay.
 */

/* The 38 exports. */
RY_API int32_t RY_CALL RyOpenCodecObject(CodecContext *context);
RY_API int32_t RY_CALL RyCloseCodecObject(CodecContext *context);
RY_API int32_t RY_CALL RyStartPlay(CodecContext *context, const PlayRecord *record);
RY_API int32_t RY_CALL RyStopPlay(CodecContext *context, intptr_t value);
RY_API int32_t RY_CALL RyInputData(CodecContext *context, const FrameHeader *frame);
RY_API int32_t RY_CALL RyGetVideoSize(CodecContext *context, int32_t *first, int32_t *second);
RY_API int32_t RY_CALL RyPlayerCtrl(CodecContext *context, const PlayerCtrlCommand *command);
RY_API int32_t RY_CALL RySetPlayerMessageCallback(CodecContext *context, RyMessageCallback callback,
                                                   intptr_t user);
RY_API int32_t RY_CALL RySetCodecCallback(CodecContext *context, intptr_t first, intptr_t second,
                                           intptr_t third, RyCodecCallback callback, intptr_t user);
RY_API int32_t RY_CALL RySetVideoDrawCallback(CodecContext *context, RyDrawCallback callback,
                                               intptr_t user);
RY_API int32_t RY_CALL RySetPlayerPositionCallback(CodecContext *context, RyPositionCallback callback,
                                                    intptr_t user);
RY_API int32_t RY_CALL RyShowRect(CodecContext *context, const DisplayRect *rect);
RY_API int32_t RY_CALL RyOpenSound(CodecContext *context);
RY_API int32_t RY_CALL RyCloseSound(CodecContext *context);
RY_API int32_t RY_CALL RyStartRecord(CodecContext *context, const RecordParams *params);
RY_API int32_t RY_CALL RyStopRecord(CodecContext *context);
RY_API int32_t RY_CALL RySnapshot(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyRefreshWindow(CodecContext *context);
RY_API int32_t RY_CALL RySetDisplayMode(CodecContext *context, int32_t mode);
RY_API int32_t RY_CALL RyAddFisheyeWindow(CodecContext *context, intptr_t value);
RY_API int32_t RY_CALL RyRemoveFisheyeWindow(CodecContext *context, intptr_t value);
RY_API int32_t RY_CALL RySetFishEyeMode(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RySetViewport(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RySetFisheyeLookAt(CodecContext *context, intptr_t value,
                                           const LookAtParams *params);
RY_API int32_t RY_CALL RyPaintShape(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyPaintClean(CodecContext *context);
RY_API int32_t RY_CALL RyCreatePlayWindow(CodecContext *context);
RY_API int32_t RY_CALL RyDestoryPlayWindow(intptr_t value);
RY_API int32_t RY_CALL RyCodecOutputInitialize(intptr_t value);
RY_API int32_t RY_CALL RyCodecOutputCleanup(intptr_t value);
RY_API int32_t RY_CALL RySetCodecVolume(intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyCaptureWindowScreen(intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyCreateRecordObject(CodecContext *context, const RecordParams *params);
RY_API int32_t RY_CALL RyInputRecordData(CodecContext *context, const FrameHeader *frame);
RY_API int32_t RY_CALL RyCloseRecordObject(CodecContext *context);
RY_API int32_t RY_CALL RyOpenTalk(CodecContext *context, const TalkParams *params);
RY_API int32_t RY_CALL RyCloseTalk(CodecContext *context);
RY_API int32_t RY_CALL RySnapshotFromFile(intptr_t unused, const SnapshotRequest *request);

/* Layout checks: the 32-bit offsets, widened only where a pointer lives. */
RY_STATIC_ASSERT(sizeof(StreamDescriptor) == 32, "StreamDescriptor size");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, streamFlag) == 0, "streamFlag");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, MediaType) == 4, "MediaType");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, videoCoder) == 9, "videoCoder");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, audioCoder) == 10, "audioCoder");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, wordA) == 16, "wordA");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, width) == 20, "width");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, height) == 22, "height");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, frameRate) == 24, "frameRate");

RY_STATIC_ASSERT(offsetof(CodecContext, object) == 8, "object");
RY_STATIC_ASSERT(offsetof(CodecContext, objectType) == 20, "objectType");
RY_STATIC_ASSERT(offsetof(CodecContext, u) == 24, "path or descriptor");
RY_STATIC_ASSERT(offsetof(CodecContext, u.stream.videoCoder) == 33, "descriptor videoCoder");
RY_STATIC_ASSERT(offsetof(CodecContext, u.stream.frameRate) == 48, "descriptor frameRate");

RY_STATIC_ASSERT(offsetof(FrameHeader, frameFlag) == 10, "frameFlag");
RY_STATIC_ASSERT(offsetof(FrameHeader, frameKind) == 12, "frameKind");
RY_STATIC_ASSERT(offsetof(FrameHeader, coder) == 17, "coder");
RY_STATIC_ASSERT(offsetof(FrameHeader, wordA) == 24, "frame wordA");
RY_STATIC_ASSERT(offsetof(FrameHeader, width) == 28, "frame width");
RY_STATIC_ASSERT(offsetof(FrameHeader, height) == 30, "frame height");
RY_STATIC_ASSERT(offsetof(FrameHeader, frameRate) == 32, "frame frameRate");
RY_STATIC_ASSERT(offsetof(FrameHeader, wordB) == 36, "frame wordB");
RY_STATIC_ASSERT(offsetof(FrameHeader, data) == 72, "frame data");
RY_STATIC_ASSERT(offsetof(FrameHeader, dataLength) == 88, "frame dataLength");
RY_STATIC_ASSERT(sizeof(FrameHeader) >= 92, "FrameHeader size");

RY_STATIC_ASSERT(sizeof(PlayRecord) == 24, "PlayRecord size");
RY_STATIC_ASSERT(offsetof(PlayRecord, window) == 16, "window");
RY_STATIC_ASSERT(sizeof(RecordParams) == 1036, "RecordParams size");

RY_STATIC_ASSERT(sizeof(MediaInfo) == 28, "MediaInfo size");
RY_STATIC_ASSERT(offsetof(MediaInfo, audioCoder) == 2, "audioCoder");
RY_STATIC_ASSERT(offsetof(MediaInfo, frameRate) == 4, "frameRate");
RY_STATIC_ASSERT(offsetof(MediaInfo, width) == 8, "width");
RY_STATIC_ASSERT(offsetof(MediaInfo, height) == 10, "height");
RY_STATIC_ASSERT(offsetof(MediaInfo, frameType) == 12, "frameType");
RY_STATIC_ASSERT(offsetof(MediaInfo, keyFrame) == 14, "keyFrame");
RY_STATIC_ASSERT(offsetof(MediaInfo, MediaType) == 16, "MediaType");
RY_STATIC_ASSERT(offsetof(MediaInfo, flagValue) == 18, "flagValue");
RY_STATIC_ASSERT(offsetof(MediaInfo, wordA) == 20, "wordA");
RY_STATIC_ASSERT(offsetof(MediaInfo, wordB) == 24, "wordB");

RY_STATIC_ASSERT(offsetof(PlayerCtrlCommand, command) == 48, "command");
RY_STATIC_ASSERT(offsetof(PlayerCtrlCommand, speed) == 52, "speed");
RY_STATIC_ASSERT(sizeof(DisplayRect) == 16, "DisplayRect size");
RY_STATIC_ASSERT(sizeof(LookAtParams) == 20, "LookAtParams size");
RY_STATIC_ASSERT(sizeof(RyShape) == 616, "RyShape size");
RY_STATIC_ASSERT(offsetof(RyShape, pointCount) == 24, "shape pointCount");
RY_STATIC_ASSERT(offsetof(RyShape, points) == 32, "shape points");
RY_STATIC_ASSERT(offsetof(RyShape, text) == 544, "shape text");

RY_STATIC_ASSERT(sizeof(SnapshotRequest) == 2064, "SnapshotRequest size");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, imagePath) == 1024, "imagePath");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, word2048) == 2048, "word 2048");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, word2052) == 2052, "word 2052");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, word2056) == 2056, "word 2056");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, videoCoder) == 2060, "snapshot videoCoder");

RY_STATIC_ASSERT(sizeof(TalkParams) == 24, "TalkParams size");
RY_STATIC_ASSERT(offsetof(TalkParams, field12) == 12, "field12");
RY_STATIC_ASSERT(offsetof(TalkParams, field14) == 14, "field14");
RY_STATIC_ASSERT(offsetof(TalkParams, word16) == 16, "word16");
RY_STATIC_ASSERT(sizeof(CaptureParams) == 24, "CaptureParams size");
RY_STATIC_ASSERT(offsetof(CaptureParams, zero20) == 20, "zero20");

RY_STATIC_ASSERT(sizeof(PositionFrame) == 56, "PositionFrame size");
RY_STATIC_ASSERT(offsetof(PositionFrame, position) == 52, "position");

RY_STATIC_ASSERT(sizeof(CodecFrame) == 60, "CodecFrame size");
RY_STATIC_ASSERT(offsetof(CodecFrame, data) == 28, "codec data");
RY_STATIC_ASSERT(offsetof(CodecFrame, dataLength) == 44, "codec dataLength");

#ifdef __cplusplus
}
#endif

#endif /* RYDISPLAY_API_RYDISPLAY_H */
