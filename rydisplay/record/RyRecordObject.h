// RyRecordObject.h - a stream the host feeds frame by frame, written into a
// record by the player's stream recorder, without a display.
#pragma once

#include <cstdint>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "display/BridgeCount.h"

namespace ry {

class RyRecordObject final : public MarkedObject {
public:
    RyRecordObject() noexcept : MarkedObject(ObjectKind::Record) {}
    // Closes a record that is still open; the player's result is ignored.
    ~RyRecordObject();

    // Describes the stream from the context's StreamDescriptor, keeps a copy
    // of the parameters, logs the description and opens the stream record.
    // Returns the player's result; negative is failure.
    int32_t OpenRecord(const CodecContext &context, const RecordParams &params);
    // Hands one frame to the open record; -1 while none is open.
    int32_t InputRecordData(const FrameHeader &frame);
    // Closes the record; -1 when none is open, else the player's result.
    int32_t CloseRecord();

    // Bridges of the object still running: a bridge the player calls with
    // this object passes a BridgeScope, so that a close made from inside it
    // frees the object only when it returns (see BridgeCount.h).
    BridgeCount &bridgeCount() noexcept { return bridges_; }

private:
    uint32_t recordHandle = 0;
    // Both handed to the player by address at the open, so they live here
    // for as long as the record is open.
    MediaInfo mediaInfo{};
    RecordParams recordParams{};
    BridgeCount bridges_;
};

}  // namespace ry
