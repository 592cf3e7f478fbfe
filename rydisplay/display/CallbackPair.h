// CallbackPair.h - a host callback and its user value, read as one pair.
//
// The player calls the bridges on its own threads while the host may store a
// new callback. A bridge must never see the new function with the old user
// value, and must stay cheap: the pair is a sequence lock, so a bridge reads
// it with a few plain loads and never waits for a lock, and a store never
// waits for a bridge (a host may store from inside its own callback).
#pragma once

#include <atomic>
#include <cstdint>

namespace ry {

template <class Fn>
class CallbackPair {
public:
    struct Value {
        Fn callback;
        intptr_t user;
    };

    // Stores the callback, then its user value, as one pair.
    void store(Fn callback, intptr_t user) noexcept {
        uint32_t seq = seq_.load();
        for (;;) {
            if ((seq & 1u) == 0 && seq_.compare_exchange_weak(seq, seq + 1)) {
                break;  // odd: a store is under way
            }
            seq = seq_.load();
        }
        callback_.store(callback);
        user_.store(user);
        seq_.store(seq + 2);
    }

    // The pair as last stored; retries while a store is under way.
    Value load() const noexcept {
        for (;;) {
            const uint32_t before = seq_.load();
            if ((before & 1u) != 0) {
                continue;
            }
            const Value value{callback_.load(), user_.load()};
            if (seq_.load() == before) {
                return value;
            }
        }
    }

private:
    // All sequentially consistent: on x86-64 the loads are plain moves, and
    // the one total order makes the retry test exact.
    std::atomic<uint32_t> seq_{0};
    std::atomic<Fn> callback_{nullptr};
    std::atomic<intptr_t> user_{0};
};

}  // namespace ry
