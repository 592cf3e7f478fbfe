// The log library on POSIX systems: gettimeofday, open(2) and write(2).
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <cstdlib>

#include "LogPlatform.h"
#include "LogUtility.h"

namespace rylog {
namespace {

// write(2) may take fewer bytes than asked, so the loop goes on from `done` until the whole line
// is out; an empty line returns 0 without a call.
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

LocalTime localNow() {
    timeval now{};
    gettimeofday(&now, nullptr);
    LocalTime local;
    localtime_r(&now.tv_sec, &local.fields);
    // Microseconds run from 0 to 999999, so the division cuts them to 0 to 999: 987654 gives 987.
    local.milliseconds = static_cast<int32_t>(now.tv_usec / 1000);
    return local;
}

int32_t appendToLogFile(const std::string &line) {
    const char *path = std::getenv(RY_LOG_FILE_ENV);
    if (path == nullptr || *path == '\0') {
        return -1;
    }
    // O_APPEND puts each write at the current end of the file, so lines from other writers are not
    // overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    const int32_t written = writeAll(fd, line);
    ::close(fd);
    return written;
}

int32_t writeToStandardError(const std::string &line) { return writeAll(STDERR_FILENO, line); }

}  // namespace rylog
