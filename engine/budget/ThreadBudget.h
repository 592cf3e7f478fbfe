// ThreadBudget.h - one budget of decoder threads for all ports of the
// engine. Every playing port asks for the threads its play mode wants; while
// the asks add up to no more than the budget each port gets what it asked,
// and beyond that the budget is shared out evenly (a port that asks for less
// than an even share keeps its ask and leaves the rest to the others), down
// to one thread per port. Grants change as ports join, leave or change their
// ask; a port reads its grant when it (re)opens its decoder and compares
// generation() on its frame path to learn, with one atomic load, that the
// grants changed.
//
// The budget is one more than the cores the process may run on
// (usableCores(): its CPU affinity), so that one port's frame threads, which
// wait for each other's rows, keep every core busy (libavcodec's own count);
// or RY_DECODER_THREADS from the environment (a whole number from 1 on);
// RY_DECODER_THREADS=0 turns the budget off, and every port then gets what
// it asks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace viz {

class ThreadBudget {
public:
    // The engine's budget, sized from the environment on first use.
    static ThreadBudget &instance();

    // A budget of `threads` threads; 0 grants every ask in full.
    explicit ThreadBudget(int threads);
    ThreadBudget(const ThreadBudget &) = delete;
    ThreadBudget &operator=(const ThreadBudget &) = delete;

    // A port starts or stops counting against the budget; `ask` is at least
    // 1. Returns the member's id for the other calls (never 0).
    uint64_t join(int ask);
    void leave(uint64_t member);
    void change(uint64_t member, int ask);

    // The threads the member may use now; an unknown member gets its ask of
    // 1.
    int grant(uint64_t member) const;

    // Changes whenever any grant changes.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    int threads() const { return threads_; }

private:
    struct Member {
        int ask;
        int grant;
    };
    void share();  // under mutex_

    const int threads_;
    mutable std::mutex mutex_;
    std::map<uint64_t, Member> members_;
    uint64_t next_ = 1;
    std::atomic<uint64_t> generation_{0};
};

// The budget from an RY_DECODER_THREADS value (null: not set) and the budget
// without one: what ThreadBudget::instance() is made with.
int budgetFromEnvironment(const char *value, int otherwise);

}  // namespace viz
