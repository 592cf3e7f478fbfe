#include "PictureOrder.h"

#include <algorithm>

void PictureOrder::Add(int poc, bool keyFrame) {
    // A key frame whose count is not above the run's counts starts over (an
    // IDR picture); an open key frame keeps counting.
    if (run_ < 0 || (keyFrame && poc <= maxPoc_)) {
        ++run_;
        runStart_ = added_;
        runBases_.push_back(runStart_);
        maxPoc_ = poc;
    }
    maxPoc_ = std::max(maxPoc_, poc);
    window_.push_back(Entry{poc, run_});
    ++added_;
}

bool PictureOrder::Ready(bool ended) const {
    return !window_.empty() &&
           (ended || window_.size() > kLookahead || window_.back().run != window_.front().run);
}

int64_t PictureOrder::Take() {
    const Entry entry = window_.front();
    window_.pop_front();
    if (entry.run != takenRun_) {
        takenRun_ = entry.run;
        takenBase_ = runBases_.front();
        runBases_.pop_front();
        takenInRun_ = 0;
        recent_.clear();
    }
    // Its place in the run: the run's frames with a lower count, taken
    // before it (all but the recent ones above it) or still to come.
    int64_t place = takenInRun_;
    for (const Entry &other : recent_)
        place -= other.poc > entry.poc ? 1 : 0;
    for (const Entry &other : window_)
        place += other.run == entry.run && other.poc < entry.poc ? 1 : 0;
    ++takenInRun_;
    recent_.push_back(entry);
    if (recent_.size() > 2 * kLookahead)
        recent_.pop_front();
    return takenBase_ + place;
}
