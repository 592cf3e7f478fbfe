// LogPlatform.h - what the log library needs of the system, for POSIX
// systems (LogPlatformPosix.cpp) and for Windows (LogPlatformWindows.cpp):
// the local time and whole-line writes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace rylog {

struct LocalTime {
    std::tm fields{};          // year to second, as strftime takes them
    int32_t milliseconds = 0;  // 0 to 999
};

LocalTime localNow();

// Appends `line` to the file named by the environment variable RY_LOG_FILE
// with one write, so that lines of concurrent callers never interleave.
// Returns the bytes written, or -1 when the variable is unset or empty, or
// the file cannot be opened or written.
int32_t appendToLogFile(const std::string &line);

// Writes `line` to standard error, with one write where the system allows.
// Returns the bytes written, or -1 when nothing could be written.
int32_t writeToStandardError(const std::string &line);

}  // namespace rylog
