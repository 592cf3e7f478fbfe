/*
 * Feeds a record file into the port's input queue from a reader thread: read takes units from
 * source_, hands sound to fileSound_ and queues pictures for the decoder, sleeping on
 * decoding_->room while the queue is full. play starts that thread once the base port plays;
 * stopReader joins it. The reader uses source_ without a lock, so stop joins it before it throws
 * the source away. Where control_ and the state's mutex are both held, control_ is taken first.
 */
#include "engine/file/FilePort.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace viz {
namespace {

// The benchmarks' setting (VEDAVizozuDefs.h), read when the file is
// opened: its port presents each picture as soon as it is decoded.
bool unpacedByEnvironment() {
    // Unset, empty and exactly "0" keep the pacing; another value, even "00", turns it off.
    const char *value = std::getenv(RY_FILE_UNPACED_ENV);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

MediaInfo FilePort::infoOf(const MediaSource &source) {
    MediaInfo info{};
    info.videoCoder = source.coder();
    info.frameRate = static_cast<uint16_t>(source.frameRate());
    return info;
}

// infoOf reads the source in the base's initialiser, before the pointer is moved into source_.
// Later members use earlier ones (decoding_ asks source_, fileSound_ takes pace_), so their order
// in the class matters.
FilePort::FilePort(uint32_t handle, std::string path, std::unique_ptr<MediaSource> source)
    : Port(handle, infoOf(*source)),
      path_(std::move(path)),
      source_(std::move(source)),
      pace_(std::make_shared<FilePace>(unpacedByEnvironment())),
      decoding_(std::make_shared<FileDecoding>(source_->countedTimestamps())),
      fileSound_(state(), sound(), pace_) {
    presentOn(pace_);
    decodeWith(decoding_);
    PortState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.needKeyFrame = false;  // the host feeds nothing; the decoder itself waits for a key frame
}

// A std::thread destroyed while joinable ends the process, so the reader has to be joined before
// the members go.
FilePort::~FilePort() { close(); }

void FilePort::close() {
    {
        std::lock_guard<std::mutex> control(control_);
        stopReader();
    }
    Port::close();
}

// Called with control_ held. The flag changes under the lock the reader's wait uses, so the wake
// cannot fall between its check and its sleep; the lock is released before the join, since the
// reader needs it to see the flag. Left set, the flag would make the next reader quit at its first
// frame.
void FilePort::stopReader() {
    PortState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        readerStop_ = true;
    }
    decoding_->room.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
    fileSound_.stop();
    std::lock_guard<std::mutex> lock(s.mutex);
    readerStop_ = false;
}

int32_t FilePort::play(intptr_t window, int32_t mode) {
    if (mode < RY_PLAY_LOW_LATENCY || mode > RY_PLAY_BUFFERED) {
        return RY_E_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> control(control_);
    // A reader that came to the end of the file stays joinable until it is joined, so play after
    // the end starts no second reading; stop has to come first.
    const bool start = !reader_.joinable();
    if (start && !source_) {
        int32_t status = RY_OK;
        source_ = MediaSource::open(path_, "RY_Play2", status);
        if (!source_) {
            return status;  // the file went away since it was opened
        }
    }
    const int32_t status = Port::play(window, RY_PLAY_BUFFERED);
    if (status != RY_OK || !start) {
        return status;
    }
    // Done before the thread exists, because it changes the source the reader then uses alone.
    const uint16_t audioCoder = source_->enableAudio();
    if (audioCoder != 0) {
        fileSound_.start(audioCoder);
    }
    try {
        reader_ = std::thread([this] { read(); });
    } catch (const std::system_error &) {
        Port::stop();
        return RY_E_NO_MEMORY;
    }
    return RY_OK;
}

int32_t FilePort::stop() {
    std::lock_guard<std::mutex> control(control_);
    Port::stop();
    stopReader();
    source_.reset();  // read again from the beginning
    PortState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue.clearWithFlush();
    s.dropPictures();
    ++s.epoch;
    s.inputEnded = false;
    decoding_->restart();
    readerDone_ = false;
    return RY_OK;
}

int32_t FilePort::resetBuffer() {
    std::lock_guard<std::mutex> control(control_);
    const int32_t status = Port::resetBuffer();
    fileSound_.clear();
    PortState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.needKeyFrame = false;
    s.inputEnded = false;
    if (readerDone_) {
        // The reset took the drain marker with it: the end still has to come.
        EncodedFrame drain;
        drain.kind = EncodedFrame::Kind::Drain;
        s.queue.push(drain);
        s.decodeWake.notify_one();
    }
    decoding_->room.notify_all();
    return status;
}

void FilePort::read() {
    PortState &s = state();
    bool skipping = false;  // from a key frame beyond the size bound to the next within it
    for (;;) {
        MediaSource::Unit unit;
        const bool more = source_->next(unit) > 0;
        EncodedFrame frame;
        if (more && unit.audioCoder != 0) {
            fileSound_.push(std::move(unit.data), unit.timestamp);
            continue;
        }
        if (more && !pictureFits(unit.format)) {
            skipping = true;
            std::lock_guard<std::mutex> lock(s.mutex);
            post(RY_MSG_PICTURE_TOO_LARGE, pictureSizeWord(unit.format));
            continue;
        }
        // Frames after a refused key frame refer to a picture the decoder never got.
        if (more && skipping && !unit.keyFrame) {
            continue;
        }
        skipping = false;
        if (more) {
            frame.keyFrame = unit.keyFrame;
            frame.timestamp = unit.timestamp;
            frame.format = unit.format;
            frame.data = std::move(unit.frame);
            if (frame.data.size() > RY_QUEUE_MAX_BYTES) {
                continue;  // larger than the queue can ever hold: the decoder resyncs at a key frame
            }
        } else {
            frame.kind = EncodedFrame::Kind::Drain;
        }
        const size_t size = frame.data.size();
        std::unique_lock<std::mutex> lock(s.mutex);
        // A drain marker has size 0 and needs only a free place: with 63 frames queued it goes in,
        // with 64 it waits for frameTaken or a reset.
        decoding_->room.wait(lock, [&] {
            return readerStop_ || s.quit ||
                   (s.queue.frames() < kReadAhead && s.queue.bytes() + size <= RY_QUEUE_MAX_BYTES);
        });
        if (readerStop_ || s.quit) {
            return;
        }
        s.queue.push(frame);
        s.decodeWake.notify_one();
        if (!more) {
            // Set under the same lock as the push, so resetBuffer sees either both or neither.
            readerDone_ = true;
            return;
        }
    }
}

}  // namespace viz
