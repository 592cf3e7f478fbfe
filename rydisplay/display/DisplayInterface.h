// DisplayInterface.h - RYDisplay, the display interface shared by the
// live-stream and the record-file display: the virtual destructor and the
// operations of playback, in their fixed slot order after RYBaseDisplay's two.
//
// Operations RYDisplay gives a real body are shared by both display kinds;
// the others answer -1 until a concrete display replaces them.
#pragma once

#include <atomic>
#include <cstdint>

#include "RYDisplay.h"
#include "display/CallbackPair.h"
#include "display/RYBaseDisplay.h"
#include "display/RecordParamsCopy.h"

namespace ry {

class RYDisplay : public RYBaseDisplay {
public:
    RYDisplay(const RYDisplay &) = delete;
    RYDisplay &operator=(const RYDisplay &) = delete;

    // Slot 2. Writes its trace line; the player handle is closed by Close
    // before the display is destroyed, never here.
    virtual ~RYDisplay();

    virtual int32_t Open(CodecContext *context);                                            // 3
    virtual int32_t StartPlay(CodecContext *context, const PlayRecord *record);             // 4
    virtual int32_t InputData(const FrameHeader *frame);                                    // 5
    virtual int32_t GetVideoSize(int32_t *first, int32_t *second);                          // 6
    virtual int32_t StopPlay(CodecContext *context, intptr_t value);                        // 7
    virtual int32_t ShowRect(const DisplayRect *rect);                                      // 8
    virtual int32_t OpenSound();                                                            // 9
    virtual int32_t CloseSound();                                                           // 10
    virtual int32_t Close();                                                                // 11
    virtual int32_t StartRecord(const RecordParams *params);                                // 12
    virtual int32_t StopRecord();                                                           // 13
    virtual int32_t Snapshot(intptr_t first, intptr_t second);                              // 14
    virtual int32_t RefreshWindow();                                                        // 15
    virtual int32_t PlayerCtrl(const PlayerCtrlCommand *command);                           // 16
    virtual int32_t SetVideoDrawCallback(RyDrawCallback callback, intptr_t user);           // 17
    virtual int32_t SetPlayerPositionCallback(RyPositionCallback callback, intptr_t user);  // 18
    virtual int32_t SetDisplayMode(int32_t mode);                                           // 19
    virtual int32_t AddFisheyeWindow(intptr_t value);                                       // 20
    virtual int32_t RemoveFisheyeWindow(intptr_t value);                                    // 21
    virtual int32_t SetFishEyeMode(intptr_t first, intptr_t second);                        // 22
    virtual int32_t SetViewport(intptr_t first, intptr_t second);                           // 23
    virtual int32_t SetFisheyeLookAt(intptr_t value, const LookAtParams *params);           // 24
    virtual int32_t PaintShape(intptr_t first, intptr_t second);                            // 25
    virtual int32_t PaintClean();                                                           // 26

    // The bridges the player calls on its own threads; `user` is always the
    // RYDisplay the bridge was registered with.
    static void OnPlayerMessage(intptr_t first, int32_t code, intptr_t third, void *user);
    static void OnPlayerDraw(intptr_t first, intptr_t drawValue, void *user);
    static void OnPlayerDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                               const void *frameInfo, void *user);

    // Read-only views of the state, for the host-thread side.
    uint32_t port() const noexcept { return port_; }
    const DisplayRect &showRect() const noexcept { return showRect_; }
    CallbackPair<RyDrawCallback>::Value drawCallback() const noexcept { return draw_.load(); }
    CallbackPair<RyPositionCallback>::Value positionCallback() const noexcept {
        return position_.load();
    }
    const MediaInfo &mediaInfo() const noexcept { return mediaInfo_; }
    bool waitKeyFrame() const noexcept {
        return std::atomic_ref<uint8_t>(const_cast<uint8_t &>(waitKeyFrame_))
                   .load(std::memory_order_relaxed) != 0;
    }
    const PlayRecord &playRecord() const noexcept { return playRecord_; }
    int32_t displayMode() const noexcept { return displayMode_; }

protected:
    RYDisplay() noexcept;

    // The player's user value for every bridge this display registers.
    void *bridgeUser() noexcept { return this; }

    // The mode handed to RY_Play2: 0, 1 and 2 as stored, anything else 0.
    int32_t playMode() const noexcept;

    // Atomic, so that a host feeding one context from two threads (against
    // the rule) can never lose a handle in the reopen: see Reopen.
    std::atomic<uint32_t> port_{0};
    DisplayRect showRect_{};
    CallbackPair<RyDrawCallback> draw_;
    CallbackPair<RyPositionCallback> position_;
    MediaInfo mediaInfo_{};
    uint8_t waitKeyFrame_ = 0;
    PlayRecord playRecord_{};
    RecordParamsCopy recordParams_;
    std::atomic<int32_t> displayMode_{0};  // read once per play
};

}  // namespace ry
