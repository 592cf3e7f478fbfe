// Open, start, feed, stop, close through the exports a few thousand times:
// descriptors and threads stay where they were. (The soak tool's --churn
// runs the long form.)
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HostStream.h"
#include "ProcessFigures.h"
#include "RYDisplay.h"

namespace {

using rytest::HostStream;
using rytest::MediaSpec;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kCycles = 1000;  // the sanitizers make each cycle many times slower
#else
constexpr int kCycles = 3000;
#endif

// Threads end a moment after their join returns in the kernel's count.
soak::ProcessFigures settled(const soak::ProcessFigures &limit) {
    soak::ProcessFigures now = soak::readProcessFigures();
    for (int i = 0; i < 100 && (now.threads > limit.threads || now.descriptors > limit.descriptors);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = soak::readProcessFigures();
    }
    return now;
}

TEST(Churn, OpenStartFeedStopCloseLeavesNoDescriptorOrThread) {
    const MediaSpec specs[] = {MediaSpec{}, MediaSpec{RY_CODER_H265}};
    const auto &h264 = rytest::testStream(specs[0]);
    const auto &h265 = rytest::testStream(specs[1]);
    const auto cycle = [&](int n) {
        const MediaSpec &spec = specs[n % 2];
        const auto &frames = n % 2 == 0 ? h264 : h265;
        HostStream stream(spec);
        if (stream.open() != 1 || stream.play() != 0)
            return false;
        // A key frame and what follows it: the decoder opens and decodes.
        for (int i = 0; i < 3; ++i) {
            if (stream.feed(frames[static_cast<size_t>(i)], rytest::timestampOf(spec, i)) != 0) {
                return false;
            }
        }
        if (RyStopPlay(stream.context(), 0) != 0)
            return false;
        return stream.close() == 1;
    };
    testing::internal::CaptureStdout();  // the library's trace lines
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(cycle(n));  // one-time set-ups
    const soak::ProcessFigures before = settled(soak::readProcessFigures());
    int failed = -1;
    for (int n = 0; n < kCycles && failed < 0; ++n) {
        if (!cycle(n))
            failed = n;
    }
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed, -1) << "cycle " << failed << " failed";
    const soak::ProcessFigures after = settled(before);
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
}

}  // namespace
