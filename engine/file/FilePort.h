// FilePort.h - the port of a record file: a reader thread in front of the
// live port's pipeline (input queue, decoder, presenter, outputs). The
// reader puts the file's access units into the port's queue, waiting for
// room rather than dropping, and a drain marker at the end, so that the
// decoder hands out the pictures it still holds and the presenter sends
// RY_MSG_FILE_END after the last one. The file's audio packets go to a
// FileSound, which hands them to the port's sound on the file's clock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/file/FileDecoding.h"
#include "engine/file/FilePace.h"
#include "engine/file/FileSound.h"
#include "engine/file/MediaSource.h"
#include "engine/port/Port.h"

namespace viz {

class FilePort final : public Port {
public:
    // Frames the reader keeps queued ahead of the decoder.
    static constexpr size_t kReadAhead = 64;

    // `source` is the file as RY_OpenRecFile opened it; it serves the first play.
    FilePort(uint32_t handle, std::string path, std::unique_ptr<MediaSource> source);
    ~FilePort() override;

    void close() override;
    // Any mode 0 to 2: a file is always paced by its timestamps and decoded
    // with frame threads. Starts reading from the beginning when the port
    // was stopped (or never played).
    int32_t play(intptr_t window, int32_t mode) override;
    // Stops, and forgets the position: the next play starts at the beginning.
    int32_t stop() override;
    // Drops what is queued and decoded; playing goes on from the next key frame read.
    int32_t resetBuffer() override;

private:
    static MediaInfo infoOf(const MediaSource &source);
    void read();
    void stopReader();

    const std::string path_;
    // Serialises play, stop, reset and close, which a host thread and a
    // callback may call at once; never held while the port's threads are joined.
    std::mutex control_;
    std::unique_ptr<MediaSource> source_;  // the reader's own while it runs
    bool readerStop_ = false;              // under the port's lock
    bool readerDone_ = false;              // under the port's lock: the drain marker was queued
    std::thread reader_;                   // calls no bridge, so it needs no engine mark
    std::shared_ptr<FilePace> pace_;
    std::shared_ptr<FileDecoding> decoding_;
    FileSound fileSound_;
};

}  // namespace viz
