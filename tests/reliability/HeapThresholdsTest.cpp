// Decoders free large pictures: a 4K stream's, or a corrupt one's that
// claims a huge size. With the engine running, such a free leaves the C
// library's thresholds where they were: a large block is still mapped on its
// own and goes back to the system when freed, instead of every arena (one
// per decoder thread) keeping that much at its top.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "HostStream.h"
#include "RYDisplay.h"

namespace {

TEST(HeapThresholds, AFreedLargePictureLeavesLargeBlocksMapped) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    testing::internal::CaptureStdout();  // the library's trace lines
    {
        rytest::HostStream stream(rytest::MediaSpec{});
        ASSERT_EQ(stream.open(), 1);
        ASSERT_EQ(stream.play(), 0);
        ASSERT_EQ(stream.close(), 1);
    }
    testing::internal::GetCapturedStdout();

    void *volatile picture = std::malloc(16u << 20);
    std::free(picture);
    const size_t mapped = mallinfo2().hblks;
    void *volatile block = std::malloc(2u << 20);
    EXPECT_EQ(mallinfo2().hblks, mapped + 1) << "the 2 MiB block came from an arena";
    std::free(block);
    EXPECT_EQ(mallinfo2().hblks, mapped);
}

}  // namespace
