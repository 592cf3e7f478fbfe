// DecodePolicy.h - what a port's decode worker does differently for the
// input it decodes: a live stream's decoding follows the play mode; a record
// file chooses its own (FileDecoding, engine/file/). The port chooses the
// policy; the worker calls it under the port's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VEDAVizozuDefs.h"
#include "engine/port/PortState.h"

namespace viz {

class DecodePolicy {
public:
    virtual ~DecodePolicy() = default;

    // The mode whose decoder threads the port asks for, playing in `mode`.
    virtual int32_t decodingMode(int32_t mode) const { return mode; }

    // Pictures decoded ahead of their presentation, at most, so that
    // decoding the next frame overlaps presenting the last one. The lowest
    // latency mode decodes one picture ahead of the presenter.
    virtual size_t pictureBound(int32_t mode) const {
        return mode == RY_PLAY_BUFFERED ? 4 : mode == RY_PLAY_SMOOTH ? 2 : 1;
    }

    // A frame left the input queue: there is room for whoever fills it.
    virtual void frameTaken() {}

    // A decoded picture before it is queued for the presenter, at the
    // port's frame rate: a live picture keeps the stamp of its frame.
    virtual void stamp(DecodedPicture &picture, int32_t frameRate) {
        (void)picture;
        (void)frameRate;
    }
};

}  // namespace viz
