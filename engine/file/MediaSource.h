// MediaSource.h - a record file read with libavformat: its H.264 or H.265
// video as Annex B access units (the mp4toannexb filters turn the
// length-prefixed units of MP4 and Matroska into start codes and put the
// parameter sets before key frames), each with its timestamp in
// milliseconds from the start of the file; on request also its first audio
// stream of a coder of our table (AAC given ADTS headers), on the same
// clock. Every other stream is dropped by the demuxer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/PictureFormat.h"
#include "engine/input/SharedBytes.h"

namespace viz {

class MediaSource {
public:
    struct Unit {
        SharedBytes frame;          // a picture's data: the demuxer's buffer, not a copy
        std::vector<uint8_t> data;  // an audio packet's
        bool keyFrame = false;
        uint32_t timestamp = 0;   // ms from the start; 0 for a file without timestamps
        uint16_t audioCoder = 0;  // RY_AUDIO_CODER_* for an audio packet, 0 for video
        // Of a picture unit with parameter sets (a key frame's are put before
        // it): what they give, read before any decoder sees them.
        PictureFormat format;
    };

    // Opens the file and reads enough of it to know what it holds. On
    // failure returns null with `status` set (RY_E_FILE_NOT_FOUND, RY_E_IO,
    // RY_E_FILE_NOT_MEDIA, RY_E_FILE_NO_VIDEO, RY_E_NO_MEMORY) and the reason
    // logged under `caller`; RY_E_PICTURE_TOO_LARGE when its headers give a
    // picture beyond the size bound. `rawCoder` 96 or 150 names the coder of a raw
    // Annex B file whose content libavformat does not recognise; 0 for none.
    static std::unique_ptr<MediaSource> open(const std::string &path, const char *caller,
                                             int32_t &status, int32_t rawCoder = 0);
    ~MediaSource();
    MediaSource(const MediaSource &) = delete;
    MediaSource &operator=(const MediaSource &) = delete;

    uint16_t coder() const { return coder_; }  // 96 or 150
    int32_t frameRate() const { return frameRate_; }
    // Raw Annex B files carry no timestamps: their pictures are numbered in
    // presentation order at the frame rate instead (see countedTimestamp).
    bool countedTimestamps() const { return counted_; }

    // Reads the audio stream too, when there is one of a coder of our table
    // and the file has timestamps; its coder, or 0. Before the first next().
    uint16_t enableAudio();

    // The next video access unit (or audio packet once enabled): 1, or 0 at the end of the file. A read
    // error past the headers (a file cut short) counts as the end.
    int next(Unit &unit);

private:
    struct Av;
    MediaSource();
    bool fill(Unit &unit);
    bool takeAudio(Unit &unit);

    std::unique_ptr<Av> av_;
    std::unique_ptr<FormatProbe> probe_;
    uint16_t coder_ = 0;
    int32_t frameRate_ = 25;
    bool counted_ = false;
    bool ended_ = false;
    int64_t start_;
    uint16_t audioCoder_ = 0;
};

// Timestamp (ms) of picture `index` (0 the first, presentation order) of a
// file without timestamps.
inline uint32_t countedTimestamp(uint32_t index, int32_t frameRate) {
    return static_cast<uint32_t>(static_cast<uint64_t>(index) * 1000u /
                                 static_cast<uint64_t>(frameRate > 0 ? frameRate : 25));
}

}  // namespace viz
