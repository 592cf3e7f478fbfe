// Checks the paths ryplay writes before anything plays, so that a typo does
// not cost a whole playback.
#pragma once

#include <string>

// What is written at a path; each takes its own extensions.
enum class OutputKind {
    Image,   // .png, .jpg, .jpeg, .bmp (--snapshot, --snapshot-from-file)
    Record,  // .ts, .mkv, .mp4 (--record, --record-only)
    Wav,     // .wav (--talk)
};

// Whether the path ends in one of the kind's extensions, in any case.
bool OutputExtensionKnown(const std::string &path, OutputKind kind);

// Empty when a file of the kind can be written to path, else the reason:
// the extension, a folder at the path, no folder, or one not writable.
std::string OutputPathProblem(const std::string &path, OutputKind kind);
