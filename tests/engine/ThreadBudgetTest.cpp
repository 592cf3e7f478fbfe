// The engine-wide decoder thread budget: how asks are met and shared out.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <vector>

#include "VEDAVizozuDefs.h"
#include "engine/budget/ThreadBudget.h"
#include "engine/budget/UsableCores.h"
#include "engine/port/DecodeWorker.h"

namespace {

using viz::ThreadBudget;

struct ShareCase {
    int budget;
    std::vector<int> asks;
    std::vector<int> grants;
};

TEST(ThreadBudget, SharesOutTheBudget) {
    const ShareCase cases[] = {
        {15, {4}, {4}},                               // room: the ask in full
        {15, {4, 4, 4}, {4, 4, 4}},                   // 12 of 15
        {15, {4, 4, 4, 4}, {3, 4, 4, 4}},             // 16 asked: one gives way
        {8, {4, 4, 4, 4}, {2, 2, 2, 2}},              // even shares
        {8, {1, 4, 4, 4}, {1, 2, 2, 3}},              // a small ask leaves its rest to the others
        {4, {4, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},  // more ports than threads: one each
        {0, {4, 4, 4, 4, 4}, {4, 4, 4, 4, 4}},        // no budget: every ask in full
    };
    for (const ShareCase &c : cases) {
        ThreadBudget budget(c.budget);
        std::vector<uint64_t> members;
        for (int ask : c.asks)
            members.push_back(budget.join(ask));
        std::vector<int> grants;
        for (uint64_t member : members)
            grants.push_back(budget.grant(member));
        std::sort(grants.begin(), grants.end());
        EXPECT_EQ(grants, c.grants) << "budget " << c.budget << ", " << c.asks.size() << " ports";
    }
}

TEST(ThreadBudget, GrantsGrowBackAsPortsLeaveAndTheGenerationMarksEachChange) {
    ThreadBudget budget(8);
    const uint64_t first = budget.join(4);
    const uint64_t second = budget.join(4);
    const uint64_t third = budget.join(4);
    EXPECT_LE(budget.grant(first) + budget.grant(second) + budget.grant(third), 8);

    const uint64_t before = budget.generation();
    budget.leave(third);
    EXPECT_NE(budget.generation(), before);
    EXPECT_EQ(budget.grant(first), 4);
    EXPECT_EQ(budget.grant(second), 4);

    const uint64_t unchanged = budget.generation();
    budget.change(first, 4);  // the same ask again: nothing moves
    budget.leave(third);      // already gone
    EXPECT_EQ(budget.generation(), unchanged);

    budget.change(first, 1);
    EXPECT_EQ(budget.grant(first), 1);
    EXPECT_EQ(budget.grant(third), 1);  // unknown: one thread
}

TEST(ThreadBudget, EnvironmentSetsTheBudget) {
    EXPECT_EQ(viz::budgetFromEnvironment(nullptr, 15), 15);
    EXPECT_EQ(viz::budgetFromEnvironment("", 15), 15);
    EXPECT_EQ(viz::budgetFromEnvironment("6", 15), 6);
    EXPECT_EQ(viz::budgetFromEnvironment("0", 15), 0);  // off
    EXPECT_EQ(viz::budgetFromEnvironment("six", 15), 15);
    EXPECT_EQ(viz::budgetFromEnvironment("-2", 15), 15);
    EXPECT_EQ(viz::budgetFromEnvironment("4x", 15), 15);
    EXPECT_EQ(viz::budgetFromEnvironment(nullptr, 0), 1);
}

// Under taskset or a container's cpuset the process runs on fewer cores
// than the machine has: the budget and the asks are sized for those (frame
// threads and the budget one more than the cores). Each
// case runs in a fresh process (the engine's budget is made once), with its
// affinity cut to the first `cores` cores it may use.
TEST(ThreadBudget, FollowsTheProcessAffinity) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int available = CPU_COUNT(&allowed);
    for (const int cores : {1, 2, 5}) {
        if (cores > available)
            continue;
        EXPECT_EXIT(
            {
                cpu_set_t fewer;
                CPU_ZERO(&fewer);
                for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
                    if (CPU_ISSET(cpu, &allowed)) {
                        CPU_SET(cpu, &fewer);
                        ++taken;
                    }
                }
                unsetenv("RY_DECODER_THREADS");  // the sanitizer runs set one
                const bool ok =
                    sched_setaffinity(0, sizeof fewer, &fewer) == 0 &&
                    viz::usableCores() == cores &&
                    viz::ThreadBudget::instance().threads() == cores + 1 &&
                    viz::DecodeWorker::askedThreads(RY_PLAY_BUFFERED) == cores + 1 &&
                    viz::DecodeWorker::askedThreads(RY_PLAY_LOW_LATENCY) == std::min(cores, 4);
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << cores << " cores of " << available;
    }
}

}  // namespace
