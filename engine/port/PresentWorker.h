// PresentWorker.h - a port's presenter thread: presents the decoded
// pictures on the pace clock, shows the last one again when asked or when
// the window needs it, polls the output's events and sends the port's
// messages. Every bridge of the port is called from this thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/EngineThread.h"
#include "engine/base/PortBridges.h"
#include "engine/port/PortState.h"
#include "engine/present/PresentClock.h"
#include "engine/present/Presenter.h"

namespace viz {

class PresentWorker {
public:
    PresentWorker(uint32_t port, PortState &state, PortBridges &bridges)
        : port_(port),
          state_(state),
          bridges_(bridges),
          presenter_(port, bridges) {}
    PresentWorker(const PresentWorker &) = delete;
    PresentWorker &operator=(const PresentWorker &) = delete;

    // Starts the thread unless it runs already; throws std::system_error.
    void start() {
        thread_.start([this] { run(); });
    }
    // Returns once the thread ended; the port's quit flag must be set.
    void join() { thread_.join(); }
    // The clock the pictures are presented on (a live stream's pace unless
    // the port says otherwise); set before the thread starts.
    void setClock(std::shared_ptr<PresentClock> clock) { clock_ = std::move(clock); }

private:
    void run();
    void sendMessages(std::unique_lock<std::mutex> &lock);
    void present(DecodedPicture picture, bool show, std::unique_lock<std::mutex> &lock);
    void showAgain(std::unique_lock<std::mutex> &lock);

    uint32_t port_;
    PortState &state_;
    PortBridges &bridges_;
    Presenter presenter_;
    std::shared_ptr<PresentClock> clock_ = std::make_shared<LivePace>();
    uint32_t pictureNumber_ = 0;
    uint32_t lastTimestamp_ = 0;
    EngineThread thread_;  // last: joined before the other members go
};

}  // namespace viz
