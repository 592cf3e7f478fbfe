/*
 * Thin POSIX wrappers that hand out plain descriptors: an open or create call yields one, the
 * transfer, seek and truncate calls use it, and closeFile ends it. Failures stay in errno, except
 * that reserveAndRelease returns its error number directly. writeSome and readSome may move fewer
 * bytes than asked, while writeAt counts a short write as failure.
 */
#include "engine/system/NativeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace viz::native {

int createNew(const std::string &path) {
    // O_EXCL makes the call fail with EEXIST when the path exists, so an existing file is never
    // overwritten.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int openForReading(const char *path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

int createTemporary(std::string &pattern) {
    // mkstemp rewrites the trailing XXXXXX in place, so pattern holds the real file name
    // afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
        // mkstemp creates the file private to its owner; an image is an ordinary file.
        (void)::fchmod(fd, 0644);
    }
    return fd;
}

int reserveAndRelease(int fd, int64_t bytes) {
    // Success extends the file to `bytes`, proving the space is there; cutting it back to zero
    // discards any contents, so call this before writing data.
    const int reserved = ::posix_fallocate(fd, 0, bytes);
    if (reserved == 0) {
        (void)::ftruncate(fd, 0);
    }
    return reserved;
}

int64_t writeSome(int fd, const void *data, size_t size) { return ::write(fd, data, size); }

int64_t readSome(int fd, void *data, size_t size) { return ::read(fd, data, size); }

bool writeAt(int fd, const void *data, size_t size, int64_t offset) {
    return ::pwrite(fd, data, size, offset) == static_cast<ssize_t>(size);
}

int64_t seekTo(int fd, int64_t offset, int whence) { return ::lseek(fd, offset, whence); }

bool truncateTo(int fd, int64_t size) { return ::ftruncate(fd, size) == 0; }

void syncData(int fd) { (void)::fdatasync(fd); }

int closeFile(int fd) { return ::close(fd); }

void removeFile(const std::string &path) { ::unlink(path.c_str()); }

bool replaceFile(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool diskFull(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

FileKind fileKind(const std::string &path, int64_t &size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == EACCES ? FileKind::Unreadable : FileKind::Missing;
    }
    size = info.st_size;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

}  // namespace viz::native
