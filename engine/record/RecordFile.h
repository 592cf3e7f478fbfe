// RecordFile.h - the file a record writes, created new (never an existing
// one), with the libavformat I/O context on it. Write errors are kept with
// their cause so that the record can tell a full disk from other faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

namespace viz {

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Creates the file; RY_OK, RY_E_RECORD_EXISTS, RY_E_RECORD_CREATE,
    // RY_E_RECORD_DISK_FULL (no room for a first block: nothing is left) or
    // RY_E_NO_MEMORY.
    int32_t create(const std::string &path);

    AVIOContext *io() { return io_; }

    // RY_OK, or RY_E_RECORD_DISK_FULL / RY_E_RECORD_WRITE after a failed write.
    int32_t error() const { return error_; }

    // Bytes the file holds; what the file held after the last whole unit is
    // kept by markComplete(), so that a failed write can be cut back to it.
    void markComplete();
    void cutToComplete();
    // The file's header ends here: a file complete up to no further holds
    // no frame.
    void markHeader();
    bool holdsFrames() const { return complete_ > header_; }
    void sync();

    // The first bytes written to the file (up to 4 KiB), and a write of a
    // few bytes over them at `offset`, for a header completed at the end.
    const std::vector<uint8_t> &head() const { return head_; }
    bool overwrite(int64_t offset, const uint8_t *data, size_t size);

    // Closes and, when `remove`, deletes the file.
    void close(bool remove);

private:
    static int writePacket(void *opaque, uint8_t *data, int size);  // FFmpeg 5.1 signature
    static int64_t seek(void *opaque, int64_t offset, int whence);

    std::string path_;
    int fd_ = -1;
    AVIOContext *io_ = nullptr;
    int32_t error_ = 0;
    int64_t position_ = 0;
    int64_t size_ = 0;
    int64_t complete_ = 0;
    int64_t header_ = 0;
    std::vector<uint8_t> head_;
};

}  // namespace viz
