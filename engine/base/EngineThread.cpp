#include "engine/base/EngineThread.h"

namespace viz {
namespace {

thread_local bool tl_engineThread = false;

}  // namespace

bool onEngineThread() { return tl_engineThread; }

void markEngineThread() { tl_engineThread = true; }

void EngineThread::start(std::function<void()> body) {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::thread([body = std::move(body)] {
        tl_engineThread = true;
        body();
    });
}

}  // namespace viz
