/*
 * Finds one picture by decoding the file from its start, without seeking, and writes it as an
 * image. snapshotFromFile pulls units from the MediaSource into the decoder, whose sink stamps the
 * pictures as they come out and keeps a reference to the first one at or past the offset; reading
 * ends there. If the file runs out first, a drain brings out the pictures still held. A late
 * offset therefore costs the decoding of what lies before it.
 */
#include "engine/file/FileSnapshot.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "VEDAVizozuDefs.h"
#include "codec/VideoCoders.h"
#include "engine/decode/VideoDecoder.h"
#include "engine/file/MediaSource.h"
#include "engine/image/ImageWriter.h"
#include "engine/log/EngineLog.h"
#include "engine/present/PictureConverter.h"
#include "engine/system/NativeFile.h"

namespace viz {
namespace {

struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The picture at the asked size; the picture itself when that is its own.
FramePtr scaled(const AVFrame *picture, uint32_t width, uint32_t height) {
    const double w = picture->width;
    const double h = picture->height;
    // A side of 0 follows the other: 640 by 0 from a 1920x1080 picture gives lround(640 * 1080 /
    // 1920) = 360. The doubles keep the ratio from being cut to a whole number.
    int outWidth = width != 0    ? static_cast<int>(width)
                   : height != 0 ? static_cast<int>(std::lround(height * w / h))
                                 : picture->width;
    int outHeight = height != 0  ? static_cast<int>(height)
                    : width != 0 ? static_cast<int>(std::lround(width * h / w))
                                 : picture->height;
    // A very flat or narrow picture can round to 0: width 1 of a 4000x1000 picture gives
    // lround(0.25) = 0, and a frame needs at least one pixel a side.
    outWidth = std::max(outWidth, 1);
    outHeight = std::max(outHeight, 1);
    if (outWidth == picture->width && outHeight == picture->height) {
        // A new reference to the same pixels, not a copy; null when memory runs out, which the
        // caller reports.
        return FramePtr(av_frame_clone(picture));
    }
    const auto format = static_cast<AVPixelFormat>(picture->format);
    SwsContext *scale = sws_getContext(picture->width, picture->height, format, outWidth, outHeight,
                                       format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    FramePtr out(av_frame_alloc());
    if (scale == nullptr || !out) {
        sws_freeContext(scale);
        return nullptr;
    }
    // av_frame_get_buffer sizes the planes from the format and the two sides, so they are set
    // before it.
    out->format = picture->format;
    out->width = outWidth;
    out->height = outHeight;
    keepColours(picture, out.get());
    if (av_frame_get_buffer(out.get(), 0) < 0 ||
        sws_scale(scale, picture->data, picture->linesize, 0, picture->height, out->data,
                  out->linesize) <= 0) {
        out.reset();
    }
    sws_freeContext(scale);
    return out;
}

// Whether the file begins as an Annex B byte stream does: zero bytes, then
// a 1. Only such a file is read as raw data of the caller's coder when
// libavformat does not recognise it; anything else (an MP4 cut before its
// index, say) is no media, as RY_OpenRecFile says.
bool beginsAsAnnexB(const char *path) {
    const int fd = native::openForReading(path);
    if (fd < 0) {
        return false;  // the open of the file says why
    }
    uint8_t head[64];
    const int64_t got = native::readSome(fd, head, sizeof head);
    native::closeFile(fd);
    int64_t zeros = 0;
    while (zeros < got && head[zeros] == 0) {
        ++zeros;
    }
    // Both start code lengths pass, 00 00 01 and 00 00 00 01. An MP4 beginning 00 00 00 18 has
    // three zeros but then 0x18, and fails. An empty read or a negative count leaves zeros at 0
    // and fails too.
    return zeros >= 2 && zeros < got && head[zeros] == 1;
}

}  // namespace

int32_t snapshotFromFile(const char *source, int32_t coder, const char *image, uint32_t offset,
                         uint32_t width, uint32_t height, const char *caller) {
    if (source == nullptr || image == nullptr || width > RY_SNAPSHOT_MAX_SIDE ||
        height > RY_SNAPSHOT_MAX_SIDE) {
        return RY_E_BAD_ARGUMENT;
    }
    int32_t status = RY_OK;
    const int32_t rawCoder = coder != 0 && beginsAsAnnexB(source) ? coder : 0;
    const std::unique_ptr<MediaSource> file = MediaSource::open(source, caller, status, rawCoder);
    if (!file) {
        return status;
    }
    if (coder != 0 && coder != file->coder()) {
        return refuse(RY_E_FILE_CODER, caller, "%s: video coder %u, not %d", source, file->coder(),
                      static_cast<int>(coder));
    }
    VideoDecoder decoder;
    status = decoder.open(rycodec::videoCodecOf(file->coder()), 0, true);
    if (status != RY_OK) {
        return status;
    }
    FramePtr chosen;
    uint32_t pictures = 0;
    const VideoDecoder::PictureSink sink = [&](const VideoDecoder::Picture &picture) {
        const uint32_t timestamp = file->countedTimestamps()
                                       ? countedTimestamp(pictures, file->frameRate())
                                       : static_cast<uint32_t>(picture.pts);
        ++pictures;
        // One decode call can put out several pictures, so the first match has to be kept from the
        // later ones. The clone holds the picture after the sink returns.
        if (!chosen && timestamp >= offset) {
            chosen.reset(av_frame_clone(picture.frame));
        }
    };
    MediaSource::Unit unit;
    uint32_t refused = 0;   // key frames beyond the picture size bound
    bool skipping = false;  // ... and the frames after one
    // enableAudio is not called on this source, so next gives video units only.
    while (!chosen && file->next(unit) > 0) {
        if (!pictureFits(unit.format)) {
            ++refused;
            skipping = true;
            continue;
        }
        if (skipping && !unit.keyFrame) {
            continue;
        }
        skipping = false;
        // A Corrupt result is passed over: the decoder has flushed itself, and the search goes on
        // with the next units.
        decoder.decode(unit.frame, unit.keyFrame, unit.timestamp, sink);
    }
    if (!chosen) {
        decoder.drain(sink);
    }
    if (!chosen) {
        // Three cases in order: pictures came out but ended before the offset (20000 ms asked of a
        // 10 s file); none came out and key frames were refused for their size; or the file simply
        // gave no picture.
        const int32_t none = pictures > 0  ? RY_E_FILE_OFFSET
                             : refused > 0 ? RY_E_PICTURE_TOO_LARGE
                                           : RY_E_NO_PICTURE;
        return refuse(none, caller, "%s: no picture at %u ms (%u pictures)", source, offset,
                      pictures);
    }
    const FramePtr picture = scaled(chosen.get(), width, height);
    if (!picture) {
        return RY_E_NO_MEMORY;
    }
    status = writeImage(picture.get(), image);
    if (status != RY_OK) {
        (void)refuse(status, caller, "%s: image not written (status %d)", image,
                     static_cast<int>(status));
    }
    return status;
}

}  // namespace viz
