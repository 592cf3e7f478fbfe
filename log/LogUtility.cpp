// libLogUtility.so: one timestamped line per Tn_Write_Log call.
#include "LogUtility.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Formats the whole line first and writes it with one write(2), so lines of
// concurrent callers never interleave and no lock is needed.
std::string formatLine(int32_t level, const char *function, const char *format, va_list args) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[64];
    const size_t stampLength = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Continues right behind what strftime wrote: 45678 microseconds become 45 and are appended as
    // ".045".
    std::snprintf(stamp + stampLength, sizeof stamp - stampLength, ".%03ld",
                  static_cast<long>(now.tv_usec / 1000));

    std::string line;
    char head[160];
    const int headLength = std::snprintf(head, sizeof head, "%s [%d] %s: ", stamp, level,
                                         function != nullptr ? function : "?");
    // snprintf returns the length it needed, not what it stored. A head of 200 characters is cut
    // to the 159 that fit before the terminating zero.
    if (headLength > 0) {
        line.append(head, static_cast<size_t>(headLength) < sizeof head
                              ? static_cast<size_t>(headLength)
                              : sizeof head - 1);
    }
    if (format != nullptr) {
        // The first vsnprintf only measures and uses up the list it is given, so it gets a copy
        // and args stays fresh for the second.
        va_list copy;
        va_copy(copy, args);
        const int textLength = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (textLength > 0) {
            const size_t start = line.size();
            // One character more than the text makes room for the terminating zero, which the
            // second resize cuts off: 5 characters grow the line by 6, then shrink it by 1.
            line.resize(start + static_cast<size_t>(textLength) + 1);
            std::vsnprintf(&line[start], static_cast<size_t>(textLength) + 1, format, args);
            line.resize(start + static_cast<size_t>(textLength));
        }
    }
    line.push_back('\n');
    return line;
}

// A write may take less than asked: if 60 of 100 bytes go out, the next one starts at 60 and asks
// for 40.
int32_t writeAll(int fd, const std::string &line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

}  // namespace

extern "C" int32_t Tn_Write_Log(int32_t level, const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatLine(level, function, format, args);
    va_end(args);

    const char *path = std::getenv(RY_LOG_FILE_ENV);
    if (path != nullptr && *path != '\0') {
        // The file is opened anew on each call, so a removed one is created again. O_APPEND puts
        // each write at the file's current end, also with several writers.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const int32_t written = writeAll(fd, line);
            ::close(fd);
            if (written >= 0) {
                return written;
            }
        }
    }
    // Reached when no path is set, the open failed or the write failed.
    return writeAll(STDERR_FILENO, line);
}
