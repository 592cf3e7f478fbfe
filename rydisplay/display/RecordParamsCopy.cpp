#include "display/RecordParamsCopy.h"

namespace ry {

void RecordParamsCopy::replace(const RecordParams &params) noexcept {
    std::lock_guard lock(mutex_);
    if (readers_ == 0) {
        published_ = params;
        pending_ = false;
    } else {
        parked_ = params;
        pending_ = true;
    }
}

RecordParamsCopy::Reader::Reader(RecordParamsCopy &copy) noexcept : copy_(copy) {
    std::lock_guard lock(copy_.mutex_);
    ++copy_.readers_;
}

RecordParamsCopy::Reader::~Reader() {
    std::lock_guard lock(copy_.mutex_);
    if (--copy_.readers_ == 0 && copy_.pending_) {
        copy_.published_ = copy_.parked_;
        copy_.pending_ = false;
    }
}

}  // namespace ry
