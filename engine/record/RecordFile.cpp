/*
 * Owns one output file and the libavformat I/O context that writes to it through callbacks.
 * Packets reach writePacket(), which tracks the position and the furthest byte written and keeps
 * the first error. The muxer calls markComplete() after each whole unit, which gives
 * cutToComplete() the length to go back to after a failed write. The first bytes are mirrored in
 * head_, so that a header can be inspected and patched without reading the file.
 */
#include "engine/record/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "VEDAVizozuDefs.h"
#include "engine/system/NativeFile.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace viz {
namespace {

constexpr int kIoBuffer = 64 * 1024;
constexpr int64_t kHeadBytes = 4096;

int32_t statusOfErrno(int error) {
    return native::diskFull(error) ? RY_E_RECORD_DISK_FULL : RY_E_RECORD_WRITE;
}

}  // namespace

RecordFile::~RecordFile() { close(false); }

int32_t RecordFile::create(const std::string &path) {
    // O_EXCL: an existing file, folder or symlink is never opened, so nothing
    // a host already has is truncated.
    fd_ = native::createNew(path);
    if (fd_ < 0) {
        return errno == EEXIST ? RY_E_RECORD_EXISTS : RY_E_RECORD_CREATE;
    }
    path_ = path;
    // A disk that cannot take a first block fails the record at its start,
    // leaving no file, instead of an empty file after a record reported as
    // started: the block is reserved and given back.
    if (native::diskFull(native::reserveAndRelease(fd_, kIoBuffer))) {
        close(true);
        return RY_E_RECORD_DISK_FULL;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBuffer));
    if (buffer != nullptr) {
        io_ = avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &RecordFile::writePacket,
                                 &RecordFile::seek);
    }
    if (io_ == nullptr) {
        // A failed avio_alloc_context() leaves the buffer with its caller, and av_free() accepts
        // null when the allocation itself failed.
        av_free(buffer);
        close(true);
        return RY_E_NO_MEMORY;
    }
    return RY_OK;
}

int RecordFile::writePacket(void *opaque, uint8_t *data, int size) {
    auto *file = static_cast<RecordFile *>(opaque);
    // After one failed write nothing more is accepted, so error_ keeps the first cause and no
    // later data lands behind a gap.
    if (file->error_ != RY_OK) {
        return AVERROR(EIO);
    }
    int done = 0;
    while (done < size) {
        const int64_t written =
            native::writeSome(file->fd_, data + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes no bytes sets no errno, so it is treated as a full disk; looping
            // on it might not end.
            const int error = written < 0 ? errno : ENOSPC;
            file->error_ = statusOfErrno(error);
            return AVERROR(error);
        }
        // Mirrors what lands in the first 4096 bytes, also when the muxer has sought back. At
        // position 4000 with 200 bytes written, end is 4096 and 96 bytes are copied.
        if (file->position_ < kHeadBytes) {
            const int64_t end = std::min<int64_t>(file->position_ + written, kHeadBytes);
            if (static_cast<int64_t>(file->head_.size()) < end) {
                file->head_.resize(static_cast<size_t>(end));
            }
            std::copy(data + done, data + done + (end - file->position_),
                      file->head_.begin() + static_cast<ptrdiff_t>(file->position_));
        }
        done += static_cast<int>(written);
        file->position_ += written;
        file->size_ = std::max(file->size_, file->position_);
    }
    return size;
}

int64_t RecordFile::seek(void *opaque, int64_t offset, int whence) {
    auto *file = static_cast<RecordFile *>(opaque);
    if (whence == AVSEEK_SIZE) {
        return file->size_;
    }
    // AVSEEK_FORCE is FFmpeg's own flag and no whence value the system knows, so it is masked out.
    const int64_t position = native::seekTo(file->fd_, offset, whence & ~AVSEEK_FORCE);
    if (position < 0) {
        return AVERROR(errno);
    }
    file->position_ = position;
    return position;
}

void RecordFile::markComplete() {
    if (error_ == RY_OK) {
        // size_ counts bytes the system accepted; what still waits in the I/O buffer is not
        // complete yet.
        complete_ = size_;
    }
}

void RecordFile::markHeader() {
    markComplete();
    header_ = complete_;
}

void RecordFile::cutToComplete() {
    if (fd_ >= 0 && size_ > complete_) {
        // A unit cut short by the failed write would end the file in garbage.
        (void)native::truncateTo(fd_, complete_);
    }
}

bool RecordFile::overwrite(int64_t offset, const uint8_t *data, size_t size) {
    if (fd_ < 0 || error_ != RY_OK || offset < 0 ||
        offset + static_cast<int64_t>(size) > complete_) {
        return false;
    }
    if (!native::writeAt(fd_, data, size, offset)) {
        return false;
    }
    if (offset < static_cast<int64_t>(head_.size())) {
        std::copy(data, data + std::min<int64_t>(size, static_cast<int64_t>(head_.size()) - offset),
                  head_.begin() + static_cast<ptrdiff_t>(offset));
    }
    return true;
}

void RecordFile::sync() {
    if (fd_ >= 0 && error_ == RY_OK) {
        native::syncData(fd_);
    }
}

void RecordFile::close(bool remove) {
    if (io_ != nullptr) {
        // avio_context_free() does not free the buffer, and libavformat may have replaced the one
        // from create(), hence io_->buffer. Nothing is flushed here: whoever wants the buffered
        // bytes flushes first.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) {
        native::closeFile(fd_);
        // Makes a second close do nothing, such as the destructor's after an explicit one.
        fd_ = -1;
        if (remove) {
            native::removeFile(path_);
        }
    }
}

}  // namespace viz
