// RecordParamsCopy.h - the display's copy of the last RecordParams, whose
// address every message callback receives.
//
// StartRecord replaces the copy on the host's thread while the message bridge
// may be handing its address to the host on a player thread. A callback must
// never see a half-written block, the address must stay the same for the life
// of the display, and a host that calls any export from inside its callback
// must never deadlock. So no lock is ever held across a host callback: the
// bridge only counts itself in and out, and a replacement that arrives while
// a callback runs is parked and published by the last callback to leave.
// Every lock below guards a few counters or one 1036-byte copy, nothing that
// can wait.
#pragma once

#include <cstdint>
#include <mutex>

#include "RYDisplay.h"

namespace ry {

class RecordParamsCopy {
public:
    // Replaces the copy, at once when no callback is reading it, else as soon
    // as the last reader leaves.
    void replace(const RecordParams &params) noexcept;

    // A callback reading the copy: while one exists the copy does not change.
    class Reader {
    public:
        explicit Reader(RecordParamsCopy &copy) noexcept;
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;
        const RecordParams *params() const noexcept { return &copy_.published_; }

    private:
        RecordParamsCopy &copy_;
    };

private:
    std::mutex mutex_;
    uint32_t readers_ = 0;
    bool pending_ = false;
    RecordParams published_{};
    RecordParams parked_{};
};

}  // namespace ry
