/*
 * Checks and copies a host's frames, finds where the file may begin, and queues them in a
 * Recorder. open prepares the parser and the file, input passes video through inputVideo before
 * the push, and close detaches the recorder under the lock and finishes it outside. Nothing is
 * queued until a key frame with a known width is taken. Without a notifier, outcomes reach the
 * host as return values only.
 */
#include "engine/record/StreamRecorder.h"

#include <new>

#include "VEDAVizozuDefs.h"
#include "codec/AnnexB.h"
#include "codec/VideoCoders.h"

namespace viz {

int32_t StreamRecorder::open(const void *params, const MediaInfo &info,
                             std::unique_ptr<StreamRecorder> &opened) {
    // Zero is let through: it leaves the coder to the first key frame, while a nonzero coder
    // unknown to the codec table is refused before a file exists.
    if (info.videoCoder != 0 && rycodec::videoCodecOf(info.videoCoder) == AV_CODEC_ID_NONE) {
        return RY_E_UNSUPPORTED_CODER;
    }
    RecordSettings settings;
    const int32_t read = readRecordSettings(params, nullptr, settings);
    if (read != RY_OK) {
        return read;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<StreamRecorder> recorder(new (std::nothrow) StreamRecorder());
    if (!recorder) {
        return RY_E_NO_MEMORY;
    }
    recorder->coder_ = info.videoCoder;
    recorder->audioCoder_ = info.audioCoder;
    if (recorder->coder_ != 0 && !recorder->parser_.open(rycodec::videoCodecOf(recorder->coder_))) {
        return RY_E_NO_MEMORY;
    }
    StreamFormat format;
    format.videoCoder = info.videoCoder;
    format.audioCoder = info.audioCoder;
    format.frameRate = info.frameRate;
    format.width = info.width;
    format.height = info.height;
    const int32_t status = Recorder::start(settings, format, nullptr, recorder->recorder_);
    if (status != RY_OK) {
        return status;
    }
    opened = std::move(recorder);
    return RY_OK;
}

int32_t StreamRecorder::input(const void *data, int32_t length, const MediaInfo &info) {
    if (data == nullptr || length <= 0 || length > RY_QUEUE_MAX_BYTES) {
        return RY_E_BAD_ARGUMENT;
    }
    const bool video = info.MediaType == RY_MEDIA_VIDEO;
    if (video && !rycodec::startsWithStartCode(static_cast<const uint8_t *>(data),
                                               static_cast<size_t>(length))) {
        return RY_E_BAD_ARGUMENT;  // not Annex B: nothing a file could play
    }
    RecordItem item;
    item.kind = video ? RecordItem::Kind::Video : RecordItem::Kind::Audio;
    try {
        const auto *bytes = static_cast<const uint8_t *>(data);
        item.data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc &) {
        return RY_E_NO_MEMORY;
    }
    // The checks and the copy are done before this lock, which guards the parser, the time
    // unwrapping and the recorder pointer against other input and close calls.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recorder_) {
        return RY_E_BAD_HANDLE;
    }
    if (item.kind == RecordItem::Kind::Video) {
        const int32_t status = inputVideo(item, info.videoCoder);
        if (status != RY_OK) {
            return status;
        }
    } else if (!started_) {
        return RY_OK;  // audio before the first key frame: taken, not written
    }
    // Worked out before the push, which moves the item away. started_ is set only once the frame
    // is Taken, so if the buffer is Full the next video frame must again be a key frame.
    const bool firstKeyFrame = item.kind == RecordItem::Kind::Video && !started_;
    item.timeMs = unwrap_(info.wordA);
    switch (recorder_->push(item)) {
    case Recorder::Push::Taken:
        if (firstKeyFrame) {
            started_ = true;
        }
        return RY_OK;
    case Recorder::Push::Full:
        return RY_E_BUSY;
    default:
        // A record that ended without an error status still answers a failure here, because this
        // frame was not taken.
        return recorder_->status() != RY_OK ? recorder_->status() : RY_E_RECORD_WRITE;
    }
}

int32_t StreamRecorder::inputVideo(RecordItem &item, uint16_t coder) {
    if (coder == 0) {
        coder = coder_;  // a frame without a coder is the record's
    }
    // Once the coder is fixed, a frame naming another one is refused, so one file never mixes
    // coders.
    if (rycodec::videoCodecOf(coder) == AV_CODEC_ID_NONE || (coder_ != 0 && coder != coder_)) {
        return RY_E_RECORD_CODER;
    }
    if (coder_ == 0) {
        // The open named no coder: the first key frame's fixes it.
        KeyFrameParser trial;
        if (!trial.open(rycodec::videoCodecOf(coder))) {
            return RY_E_NO_MEMORY;
        }
        // A throwaway parser tries the frame, so a refused one leaves coder_ at 0 and parser_
        // unopened, and a later frame may name a different coder.
        const KeyFrameParser::Result found = trial.parse(item.data.data(), item.data.size());
        if (!found.keyFrame || found.width <= 0) {
            return RY_E_RECORD_NO_KEY_FRAME;
        }
        if (!parser_.open(rycodec::videoCodecOf(coder))) {
            return RY_E_NO_MEMORY;
        }
        coder_ = coder;
        // Must come before the push of this frame, since the writer reads the format when it takes
        // its first item.
        recorder_->setVideoCoder(coder);
    }
    const KeyFrameParser::Result parsed = parser_.parse(item.data.data(), item.data.size());
    item.keyFrame = parsed.keyFrame;
    if (!started_ && (!parsed.keyFrame || parsed.width <= 0)) {
        return RY_E_RECORD_NO_KEY_FRAME;  // dropped: the file starts at a decodable key frame
    }
    return RY_OK;
}

int32_t StreamRecorder::close(bool background) {
    std::shared_ptr<Recorder> recorder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The move empties the member, so a second close or a later input gets RY_E_BAD_HANDLE,
        // and the wait for the file does not hold the lock.
        recorder = std::move(recorder_);
    }
    if (!recorder) {
        return RY_E_BAD_HANDLE;
    }
    return finishRecorder(std::move(recorder), background);
}

}  // namespace viz
