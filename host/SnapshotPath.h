// Checks a --snapshot path before anything plays, so that a typo does not
// cost a whole playback.
#pragma once

#include <string>

// Empty when an image can be written to path, else the reason.
std::string SnapshotPathProblem(const std::string &path);
