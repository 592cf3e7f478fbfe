// SharedBytes.h - a frame's bytes in a reference-counted FFmpeg buffer, so
// that the input queue, the decoder and a record of the port hold the one
// copy the input makes (or the demuxer's own buffer). Padded as libavcodec
// wants packet data to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libavcodec/defs.h>
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

namespace viz {

class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(const SharedBytes &other)
        : buffer_(other.buffer_ ? av_buffer_ref(other.buffer_) : nullptr),
          data_(buffer_ ? other.data_ : nullptr),
          size_(buffer_ ? other.size_ : 0) {}
    SharedBytes(SharedBytes &&other) noexcept
        : buffer_(other.buffer_),
          data_(other.data_),
          size_(other.size_) {
        other.buffer_ = nullptr;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    SharedBytes &operator=(SharedBytes other) noexcept {
        std::swap(buffer_, other.buffer_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~SharedBytes() { av_buffer_unref(&buffer_); }

    // Copies [first, last); throws std::bad_alloc when no buffer is to be had.
    void assign(const uint8_t *first, const uint8_t *last) {
        const size_t size = static_cast<size_t>(last - first);
        AVBufferRef *buffer = av_buffer_alloc(size + AV_INPUT_BUFFER_PADDING_SIZE);
        if (buffer == nullptr) {
            throw std::bad_alloc();
        }
        if (size > 0) {
            std::memcpy(buffer->data, first, size);
        }
        std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        adoptBuffer(buffer, size);
    }

    // `count` bytes of `value`, as std::vector::assign.
    void assign(size_t count, uint8_t value) {
        AVBufferRef *buffer = av_buffer_alloc(count + AV_INPUT_BUFFER_PADDING_SIZE);
        if (buffer == nullptr) {
            throw std::bad_alloc();
        }
        std::memset(buffer->data, value, count);
        std::memset(buffer->data + count, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        adoptBuffer(buffer, count);
    }

    // A packet's data without a copy when it is reference counted (as what
    // libavformat and the bitstream filters put out is, padded); else a
    // copy. Throws std::bad_alloc when no buffer is to be had.
    void share(const AVPacket &packet) {
        if (packet.buf == nullptr) {
            assign(packet.data, packet.data + packet.size);
            return;
        }
        AVBufferRef *buffer = av_buffer_ref(packet.buf);
        if (buffer == nullptr) {
            throw std::bad_alloc();
        }
        adoptBuffer(buffer, static_cast<size_t>(packet.size));
        data_ = packet.data;  // the packet's data may start inside its buffer
    }

    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // A new reference for a packet, or null when empty or out of memory.
    AVBufferRef *reference() const { return buffer_ ? av_buffer_ref(buffer_) : nullptr; }

private:
    void adoptBuffer(AVBufferRef *buffer, size_t size) {
        av_buffer_unref(&buffer_);
        buffer_ = buffer;
        data_ = buffer->data;
        size_ = size;
    }

    AVBufferRef *buffer_ = nullptr;
    const uint8_t *data_ = nullptr;  // within buffer_
    size_t size_ = 0;
};

}  // namespace viz
