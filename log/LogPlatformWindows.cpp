// The log library on Windows. RY_LOG_FILE is read as UTF-16 and opened with
// CreateFileW, so any Windows path works (drive letters, UNC, backslashes,
// names outside the ANSI code page). Lines are written as bytes with
// WriteFile, the same bytes as on other systems (LF line ends): the C
// runtime's text mode would turn them into CR LF on standard error only.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "LogPlatform.h"
#include "LogUtility.h"

namespace rylog {
namespace {

constexpr wchar_t kLogFileVariable[] = L"" RY_LOG_FILE_ENV;

int32_t writeAll(HANDLE handle, const std::string &line) {
    size_t done = 0;
    while (done < line.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(line.size() - done);
        if (!WriteFile(handle, line.data() + done, chunk, &n, nullptr) || n == 0) {
            return -1;
        }
        done += n;
    }
    return static_cast<int32_t>(done);
}

// The variable's value, or an empty string when it is unset or empty.
std::wstring logFilePath() {
    std::vector<wchar_t> value(MAX_PATH);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(kLogFileVariable, value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            return std::wstring(value.data(), length);
        }
        value.resize(length);  // the length needed, with its terminating zero
    }
}

}  // namespace

LocalTime localNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalTime local;
    local.fields.tm_year = now.wYear - 1900;
    local.fields.tm_mon = now.wMonth - 1;
    local.fields.tm_mday = now.wDay;
    local.fields.tm_wday = now.wDayOfWeek;
    local.fields.tm_hour = now.wHour;
    local.fields.tm_min = now.wMinute;
    local.fields.tm_sec = now.wSecond;
    local.fields.tm_isdst = -1;
    local.milliseconds = now.wMilliseconds;
    return local;
}

int32_t appendToLogFile(const std::string &line) {
    const std::wstring path = logFilePath();
    if (path.empty()) {
        return -1;
    }
    // Append-only access: every write lands at the end of the file.
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    // Not every implementation of the call finds the end and writes there in
    // one step, so writers of the file (threads or processes) take turns
    // through a lock on one byte far past any content: locks on Windows are
    // mandatory, and a lock on the content would fail the reads of others.
    OVERLAPPED turn{};
    turn.OffsetHigh = 0x7fffffff;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    const int32_t written = writeAll(file, line);
    if (locked) {
        UnlockFileEx(file, 0, 1, 0, &turn);
    }
    CloseHandle(file);
    return written;
}

int32_t writeToStandardError(const std::string &line) {
    // The handle behind descriptor 2 follows a redirection made with _dup2.
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        handle = GetStdHandle(STD_ERROR_HANDLE);
    }
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return -1;
    }
    return writeAll(handle, line);
}

}  // namespace rylog
