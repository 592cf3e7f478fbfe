/*
 * Turns a status number into readable text by searching a constant table from the top. A match
 * gives the name, the number and the meaning; anything else gives just the number, so no status is
 * lost from an error line.
 */
#include "StatusText.h"

#include "RYDisplay.h"

namespace {

struct StatusEntry {
    int32_t value;
    const char *name;
    const char *meaning;
};

// The one identifier supplies both the value compared and the name printed, so the two cannot
// drift apart.
#define RY_STATUS(name, meaning) \
    { name, #name, meaning }

// Success has a row as well, so StatusText(RY_OK) gives a full text too. A status without a row
// here still prints, but without name or meaning.
constexpr StatusEntry kStatuses[] = {
    RY_STATUS(RY_OK, "success"),
    RY_STATUS(RY_E_LIBRARY, "the display library refused the call or dropped the frame"),
    RY_STATUS(RY_E_BAD_HANDLE, "no such player stream (closed, or its reopen failed)"),
    RY_STATUS(RY_E_BAD_ARGUMENT, "a null pointer or a value out of range"),
    RY_STATUS(RY_E_NOT_SUPPORTED, "not supported by this player"),
    RY_STATUS(RY_E_BUSY, "the input queue is full"),
    RY_STATUS(RY_E_NO_PICTURE, "no picture decoded yet"),
    RY_STATUS(RY_E_UNSUPPORTED_CODER, "the player cannot decode this video coder"),
    RY_STATUS(RY_E_NEED_KEY_FRAME, "the decoder waits for a key frame"),
    RY_STATUS(RY_E_IMAGE_FORMAT, "unknown image extension (.png, .jpg, .jpeg or .bmp)"),
    RY_STATUS(RY_E_IO, "the file cannot be opened, written or read"),
    RY_STATUS(RY_E_NO_DISPLAY, "no reachable X display, or no such window"),
    RY_STATUS(RY_E_NO_MEMORY, "out of memory"),
    RY_STATUS(RY_E_DECODER, "the decoder could not be opened"),
    RY_STATUS(RY_E_TOO_MANY, "every player stream slot is in use"),
    RY_STATUS(RY_E_PICTURE_TOO_LARGE,
              "the stream's pictures are beyond the player's picture size bound"),
};

#undef RY_STATUS

}  // namespace

std::string StatusText(int32_t status) {
    for (const StatusEntry &entry : kStatuses) {
        if (entry.value == status) {
            return std::string(entry.name) + " (" + std::to_string(status) + "): " + entry.meaning;
        }
    }
    // Reached only when no row has the value.
    return "status " + std::to_string(status);
}
