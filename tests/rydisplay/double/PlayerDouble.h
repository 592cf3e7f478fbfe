// PlayerDouble.h - the test double of the player and log libraries.
//
// libVEDAVizozu.so and libLogUtility.so of tests/rydisplay/double stand in for the real
// libraries in the unit tests of libRYDisplay.so. The player double records
// every call with its arguments and byte copies of the records it received,
// returns scripted results, writes scripted handles through the out pointers,
// keeps the bridges and user values registered with it and lets a test call
// those bridges, from any thread. The log double records every Tn_Write_Log
// call. All functions here are safe to call from several threads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#define PLAYER_DOUBLE_API  // the DLLs export all their symbols
#else
#define PLAYER_DOUBLE_API __attribute__((visibility("default")))
#endif

namespace playerdouble {

// One call the display library made into the player.
struct Call {
    std::string function;                       // "RY_OpenStream", ...
    std::vector<intptr_t> args;                 // every argument as a word, in order;
                                                // handles zero-extended, pointers as addresses
    std::vector<std::vector<uint8_t>> records;  // byte copies of the records received, in
                                                // argument order (see recordsOf below); a null
                                                // record pointer gives an empty copy
};

// Which records are copied, per function (in this order):
//   RY_OpenStream, RY_SetStreamInfo:          MediaInfo (28)
//   RY_InputData, RY_InputRecordData:         the data block (dataLength bytes, none when the
//                                             length is not positive), MediaInfo (28)
//   RY_OpenRecFile:                           the path, without its zero
//   RY_ShowRect:                              the four words (16)
//   RY_SetLookAtParam:                        the five floats (20)
//   RY_StartRecord:                           RecordParams (1036)
//   RY_SnapshotFromFile, RY_SnapshotFromFile2: the source path, the image path
//   RY_OpenStreamRecord:                      RecordParams (1036), MediaInfo (28)
//   RY_OpenCaptureSound2:                     CaptureParams (24)
// Every other function copies no record.

PLAYER_DOUBLE_API void reset();  // forget calls, scripts, registrations, log calls

// Recorded calls, in the order they were made.
PLAYER_DOUBLE_API std::vector<Call> calls();
PLAYER_DOUBLE_API std::vector<Call> calls(std::string_view function);
PLAYER_DOUBLE_API std::vector<std::string> callNames();
PLAYER_DOUBLE_API size_t callCount(std::string_view function);
// Turns recording of calls off (for benchmarks); scripts and bridges still work.
PLAYER_DOUBLE_API void setRecording(bool on);

// Results: each call of `function` takes the next scripted result; when none
// is left it answers the default result (0 unless set).
PLAYER_DOUBLE_API void scriptResult(std::string_view function, int32_t result);
PLAYER_DOUBLE_API void setDefaultResult(std::string_view function, int32_t result);

// Handles written by the open calls (RY_OpenStream, RY_OpenRecFile,
// RY_OpenStreamRecord, RY_OpenCaptureSound2) through their out pointer, taken
// in order; std::nullopt writes nothing. When none is scripted, a fresh
// non-zero handle is written, whatever the result.
PLAYER_DOUBLE_API void scriptHandle(std::string_view function, std::optional<uint32_t> handle);

// RY_GetPictureSize writes these through its two pointers (non-null ones).
PLAYER_DOUBLE_API void setPictureSize(int32_t first, int32_t second);

// A hook runs after a call of `function` was recorded and before it returns,
// on the calling thread, with no lock of the double held; null removes it.
PLAYER_DOUBLE_API void setHook(std::string_view function, std::function<void(const Call &)> hook);

// The bridge and user value last registered for a handle with a result of 0.
struct Registration {
    void *bridge = nullptr;
    void *user = nullptr;
};
PLAYER_DOUBLE_API std::optional<Registration> messageRegistration(uint32_t port);
PLAYER_DOUBLE_API std::optional<Registration> drawRegistration(uint32_t port);
PLAYER_DOUBLE_API std::optional<Registration> decodeRegistration(uint32_t port);
PLAYER_DOUBLE_API std::optional<Registration> captureRegistration(uint32_t capture);

// Calls the bridge registered for the handle, with its user value, as the
// player would from its own threads. Returns false when none is registered.
PLAYER_DOUBLE_API bool callMessage(uint32_t port, intptr_t first, int32_t code, intptr_t third);
PLAYER_DOUBLE_API bool callDraw(uint32_t port, intptr_t first, intptr_t drawValue);
PLAYER_DOUBLE_API bool callDecode(uint32_t port, const void *frameInfo,
                                  std::array<intptr_t, 6> values = {});
PLAYER_DOUBLE_API bool callCapture(uint32_t capture, intptr_t first, const void *block,
                                   int32_t length, intptr_t fourth);

// One Tn_Write_Log call. `ints` holds one 32-bit integer per "%d" of the format.
struct LogCall {
    int32_t level = 0;
    std::string function;
    std::string format;
    std::string text;  // the formatted text
    std::vector<int32_t> ints;
};
PLAYER_DOUBLE_API std::vector<LogCall> logCalls();

}  // namespace playerdouble
