// libLogUtility.so: one timestamped line per Tn_Write_Log call.
#include "LogUtility.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "LogPlatform.h"

namespace {

// Formats the whole line first and writes it with one write, so lines of
// concurrent callers never interleave and no lock is needed.
std::string formatLine(int32_t level, const char *function, const char *format, va_list args) {
    const rylog::LocalTime now = rylog::localNow();
    char stamp[64];
    const size_t stampLength = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &now.fields);
    // Starts on the terminating zero that strftime left, at index 19, so the two parts join; 7 ms
    // adds ".007".
    std::snprintf(stamp + stampLength, sizeof stamp - stampLength, ".%03ld",
                  static_cast<long>(now.milliseconds));

    std::string line;
    char head[160];
    const int headLength = std::snprintf(head, sizeof head, "%s [%d] %s: ", stamp, level,
                                         function != nullptr ? function : "?");
    if (headLength > 0) {
        // snprintf returns the length the full text needs, not what it stored: for 200, only the
        // 159 characters held in `head` are appended.
        line.append(head, static_cast<size_t>(headLength) < sizeof head
                              ? static_cast<size_t>(headLength)
                              : sizeof head - 1);
    }
    if (format != nullptr) {
        va_list copy;
        // Measuring uses up a va_list, so it runs on a copy and `args` stays fresh for the real
        // pass.
        va_copy(copy, args);
        const int textLength = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (textLength > 0) {
            const size_t start = line.size();
            // One byte more for the zero vsnprintf writes, dropped again by the second resize: 3
            // characters at start 40 make 44, then 43.
            line.resize(start + static_cast<size_t>(textLength) + 1);
            std::vsnprintf(&line[start], static_cast<size_t>(textLength) + 1, format, args);
            line.resize(start + static_cast<size_t>(textLength));
        }
    }
    line.push_back('\n');
    return line;
}

}  // namespace

extern "C" int32_t Tn_Write_Log(int32_t level, const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatLine(level, function, format, args);
    va_end(args);

    const int32_t written = rylog::appendToLogFile(line);
    // A negative result from the file sends the same finished line to standard error instead.
    return written >= 0 ? written : rylog::writeToStandardError(line);
}
