// NativeFile.h - the few file calls the engine makes itself (record files,
// snapshot images, a look at a record file before libavformat opens it), on
// descriptors, one implementation per system. Paths are UTF-8, as
// libavformat takes them everywhere; errors are errno values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace viz::native {

// Opens a new file for writing, never one that exists (no file, folder or
// link of that name is opened or truncated): a descriptor, or -1 with errno
// set (EEXIST when the name is taken).
int createNew(const std::string &path);

// Opens a file for reading: a descriptor, or -1 with errno set.
int openForReading(const char *path);

// Creates a new file whose name is `pattern` with its trailing XXXXXX
// replaced, readable by others as an ordinary file is: a descriptor, or -1
// with errno set. The name is written back into `pattern`.
int createTemporary(std::string &pattern);

// Reserves `bytes` at the start of the file and gives them back: 0, the
// errno value of the failure, or 0 where the system reserves nothing.
int reserveAndRelease(int fd, int64_t bytes);

// Bytes written or read (a part, as write() and read() do), -1 with errno.
int64_t writeSome(int fd, const void *data, size_t size);
int64_t readSome(int fd, void *data, size_t size);
// Writes all of `size` bytes at `offset`, the file's position kept.
bool writeAt(int fd, const void *data, size_t size, int64_t offset);
// As lseek: the new position, or -1 with errno.
int64_t seekTo(int fd, int64_t offset, int whence);
bool truncateTo(int fd, int64_t size);
// Puts the written data on the disk.
void syncData(int fd);
int closeFile(int fd);
void removeFile(const std::string &path);
// Renames `from` over `to`, which may exist.
bool replaceFile(const std::string &from, const std::string &to);

// Whether errno value `error` of a write says the disk (or the owner's
// quota) is full.
bool diskFull(int error);

enum class FileKind { Missing, Unreadable, Regular, Other };
// What is at `path`, and its size when it is a regular file.
FileKind fileKind(const std::string &path, int64_t &size);

}  // namespace viz::native
