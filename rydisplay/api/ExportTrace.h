// ExportTrace.h - the trace lines the exports write to standard output.
#pragma once

#include <cstdio>

namespace ry {

// Written first by the exports that announce themselves, before any check.
inline void traceEntry(const char *exportName) noexcept {
    std::printf("Implement Fun %s\n", exportName);
}

// Written when a context is given but holds no object.
inline void traceNotOpened() noexcept { std::fputs("Codec Context has not been opened\n", stdout); }

}  // namespace ry
