// RecordMuxer.h - turns a record's frames into its file with libavformat,
// remuxing only (audio a container cannot hold is transcoded to AAC). Used
// on the record's writer thread alone.
//
// The header waits for the first key frame whose parameter sets are known,
// and then for 16 video frames and the first audio frame (at most 1 s of
// stream time), so that the file starts decodable, its decoding times follow
// the stream's order and its audio track has a format.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/record/AudioToAac.h"
#include "engine/record/DecodeTimeline.h"
#include "engine/record/RecordFile.h"
#include "engine/record/RecordItem.h"
#include "engine/record/RecordSettings.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace viz {

class RecordMuxer {
public:
    RecordMuxer(const RecordSettings &settings, const StreamFormat &format, RecordFile &file);
    ~RecordMuxer();
    RecordMuxer(const RecordMuxer &) = delete;
    RecordMuxer &operator=(const RecordMuxer &) = delete;

    // RY_OK, or the status of a write that failed; after a failure the
    // muxer takes nothing more.
    int32_t add(RecordItem &item);
    // Writes what waits and the file's end: RY_OK, RY_E_RECORD_EMPTY when no
    // key frame came, or a write status.
    int32_t finish();

    int64_t videoFrames() const { return videoFrames_; }
    // True once audio could not be recorded (reported once).
    bool takeAudioLost();

private:
    struct Pending {
        RecordItem item;
        bool hasParameterSets = false;
    };

    bool scanParameterSets(const RecordItem &item);
    bool headerDue(const RecordItem &latest) const;
    int32_t writeHeader();
    int32_t writePending();
    int32_t writeVideo(const RecordItem &item, bool hasParameterSets);
    int32_t writeAudio(const RecordItem &item);
    bool writeEncodedAudio(AVPacket *aac);
    bool addAudioStream(const RecordItem &first);
    bool aacParameters(const RecordItem &first, AVCodecParameters &par);
    bool pcmOrTranscodedParameters(const AVOutputFormat &format, AVCodecParameters &par);
    int32_t writePacket(AVPacket *packet);
    void writeMp4Duration();
    int32_t fail(int32_t status);

    const RecordSettings settings_;
    const StreamFormat format_;
    const AVCodecID videoCodec_;
    RecordFile &file_;

    AVFormatContext *mux_ = nullptr;
    AVStream *video_ = nullptr;
    AVStream *audio_ = nullptr;
    AVBSFContext *extradata_ = nullptr;
    AVBSFContext *adtsToAsc_ = nullptr;
    std::unique_ptr<AudioToAac> transcoder_;
    AVCodecID audioCodec_ = AV_CODEC_ID_NONE;
    AVPacket *packet_ = nullptr;

    std::vector<uint8_t> parameterSets_;  // the last seen, Annex B
    std::deque<Pending> pending_;         // from the first key frame until the header
    DecodeTimeline timeline_;
    int64_t firstKeyTime_ = 0;
    size_t pendingVideo_ = 0;
    bool audioPending_ = false;
    int64_t origin_ = 0;  // stream time (ms) of the file's zero
    int64_t lastAudioPts_ = INT64_MIN;
    int64_t contentEnd_ = 0;  // ms: the latest end of a packet written
    bool headerWritten_ = false;
    bool audioLost_ = false;
    bool audioLostReported_ = false;
    int32_t status_ = 0;
    int64_t videoFrames_ = 0;
};

}  // namespace viz
