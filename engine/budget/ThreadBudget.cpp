#include "engine/budget/ThreadBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "engine/budget/UsableCores.h"

namespace viz {

ThreadBudget &ThreadBudget::instance() {
    // Never destroyed: ports that the port table or the reaper close at exit
    // leave the budget after the other statics went.
    static ThreadBudget *const budget = new ThreadBudget(
        budgetFromEnvironment(std::getenv("RY_DECODER_THREADS"), usableCores() + 1));
    return *budget;
}

int budgetFromEnvironment(const char *value, int otherwise) {
    const int fallback = std::max(otherwise, 1);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    char *end = nullptr;
    errno = 0;
    const long threads = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || threads < 0 || threads > 4096) {
        return fallback;  // not a number of threads: the default
    }
    return static_cast<int>(threads);
}

ThreadBudget::ThreadBudget(int threads) : threads_(std::max(threads, 0)) {}

uint64_t ThreadBudget::join(int ask) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t member = next_++;
    members_[member] = Member{std::max(ask, 1), 0};
    share();
    return member;
}

void ThreadBudget::leave(uint64_t member) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (members_.erase(member) > 0) {
        share();
    }
}

void ThreadBudget::change(uint64_t member, int ask) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = members_.find(member);
    if (found != members_.end() && found->second.ask != std::max(ask, 1)) {
        found->second.ask = std::max(ask, 1);
        share();
    }
}

int ThreadBudget::grant(uint64_t member) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = members_.find(member);
    return found == members_.end() ? 1 : found->second.grant;
}

void ThreadBudget::share() {
    // Water filling: the smallest asks are met first; what they leave is
    // shared evenly by the larger ones, never below one thread each.
    std::vector<Member *> order;
    long asked = 0;
    for (auto &[id, member] : members_) {
        order.push_back(&member);
        asked += member.ask;
    }
    std::sort(order.begin(), order.end(),
              [](const Member *a, const Member *b) { return a->ask < b->ask; });
    bool changed = false;
    long left = threads_;
    size_t remaining = order.size();
    for (Member *member : order) {
        int grant = member->ask;
        if (threads_ > 0 && asked > threads_) {
            const long share = left / static_cast<long>(remaining);
            grant = static_cast<int>(std::max(1L, std::min<long>(member->ask, share)));
        }
        left -= grant;
        --remaining;
        changed |= grant != member->grant;
        member->grant = grant;
    }
    if (changed) {
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
}

}  // namespace viz
