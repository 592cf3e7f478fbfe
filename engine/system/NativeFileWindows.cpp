// Files on Windows: wide-character calls on the UTF-8 path turned into
// UTF-16, so that every name libavformat opens is also one the engine opens;
// always binary, since the C runtime's text mode would turn LF bytes into
// CR LF.
#include "engine/system/NativeFile.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cwchar>

namespace viz::native {
namespace {

std::wstring wide(const char *path) {
    // The length counts the terminating null because -1 is passed: "a.png" gives 6, and the resize
    // below brings the text to 5. Invalid UTF-8 gives 0 and so an empty string, which the callers
    // treat as an unusable path.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, text.data(), length);
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

int openWide(const std::string &path, int flags) {
    const std::wstring name = wide(path.c_str());
    if (name.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = -1;
    // Others may read the file while it is written, as on other systems.
    const errno_t error = _wsopen_s(&fd, name.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                                    _S_IREAD | _S_IWRITE);
    // The error comes back as a return value; copying it to errno lets callers read failures the
    // same way as on POSIX, and createTemporary depends on that to recognise EEXIST.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return fd;
}

// _write and _read return an int, so one call must not ask for more than INT_MAX bytes. A larger
// request is therefore only partly done and the caller has to loop, as writeAt does.
unsigned chunkOf(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<unsigned>(size); }

}  // namespace

int createNew(const std::string &path) { return openWide(path, _O_WRONLY | _O_CREAT | _O_EXCL); }

int openForReading(const char *path) { return openWide(path, _O_RDONLY); }

int createTemporary(std::string &pattern) {
    // The last six characters are the part that gets replaced, matching the place of mkstemp's
    // XXXXXX.
    const size_t at = pattern.size() >= 6 ? pattern.size() - 6 : 0;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The tick count can be the same for several attempts in a row; the attempt term still
        // changes the value, so a retry gets another name.
        unsigned value = GetTickCount() ^ (GetCurrentProcessId() << 12) ^
                         (GetCurrentThreadId() << 4) ^ static_cast<unsigned>(attempt * 7919);
        for (size_t i = at; i < pattern.size(); ++i) {
            pattern[i] = kLetters[value % 36];
            // The arithmetic wraps as unsigned. The index term keeps the later letters from
            // depending only on a quotient that shrinks with each division.
            value = value / 36 + static_cast<unsigned>(i) * 2654435761u;
        }
        const int fd = createNew(pattern);
        // Only a name already taken is worth another try. Other errors, such as a missing
        // directory, would repeat, so they return at once with errno set.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Windows allocates as it writes; a full disk shows on the first write.
int reserveAndRelease(int, int64_t) { return 0; }

int64_t writeSome(int fd, const void *data, size_t size) { return _write(fd, data, chunkOf(size)); }

int64_t readSome(int fd, void *data, size_t size) { return _read(fd, data, chunkOf(size)); }

bool writeAt(int fd, const void *data, size_t size, int64_t offset) {
    // This writes through the shared file position, so it is saved first and put back at the end.
    // Nothing else may use the descriptor meanwhile, or it would read or write at the wrong place.
    const int64_t position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, offset, SEEK_SET) != offset) {
        return false;
    }
    const auto *bytes = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const int written = _write(fd, bytes + done, chunkOf(size - done));
        if (written <= 0) {
            break;
        }
        done += static_cast<size_t>(written);
    }
    // The seek back stands first in the condition so that the position is restored even after a
    // short write.
    return _lseeki64(fd, position, SEEK_SET) == position && done == size;
}

int64_t seekTo(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

// _chsize_s returns zero on success; growing a file fills the new part with zero bytes.
bool truncateTo(int fd, int64_t size) { return _chsize_s(fd, size) == 0; }

void syncData(int fd) { (void)_commit(fd); }

int closeFile(int fd) { return _close(fd); }

void removeFile(const std::string &path) {
    const std::wstring name = wide(path.c_str());
    if (!name.empty()) {
        DeleteFileW(name.c_str());
    }
}

bool replaceFile(const std::string &from, const std::string &to) {
    const std::wstring source = wide(from.c_str());
    const std::wstring target = wide(to.c_str());
    // Without the replace flag the move would fail when the target exists, unlike rename on POSIX.
    // Write-through makes the call return only once the move has reached the disk.
    return !source.empty() && !target.empty() &&
           MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool diskFull(int error) { return error == ENOSPC || error == EFBIG; }

FileKind fileKind(const std::string &path, int64_t &size) {
    const std::wstring name = wide(path.c_str());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (name.empty() || !GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        return GetLastError() == ERROR_ACCESS_DENIED ? FileKind::Unreadable : FileKind::Missing;
    }
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return FileKind::Other;
    }
    // The size arrives in two 32-bit halves: high 1 and low 0 make 4294967296. It is set for
    // regular files only, so callers must check the kind first.
    size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return FileKind::Regular;
}

}  // namespace viz::native
