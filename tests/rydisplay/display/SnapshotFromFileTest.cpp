// The snapshot from a record file: the player function chosen by the whole
// coder value, and the three words in the player's order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "RYDisplay.h"
#include "double/PlayerDouble.h"

namespace {

class SnapshotFromFileTest : public ::testing::Test {
protected:
    // The player double keeps its state outside the fixture, so it is reset before each test. The
    // three words get different values, which makes their order in the player call visible.
    void SetUp() override {
        playerdouble::reset();
        std::memset(&request, 0, sizeof request);
        std::strcpy(request.sourcePath, "/rec/cam.ryf");
        std::strcpy(request.imagePath, "/tmp/shot.jpg");
        request.word2048 = 1;
        request.word2052 = 2;
        request.word2056 = 3;
    }
    // Runs the export and checks its one line of output as well. The line is expected on every
    // path, also when the request is refused and the player is not called.
    int32_t snapshot(intptr_t first, const SnapshotRequest *r) {
        ::testing::internal::CaptureStdout();
        const int32_t result = RySnapshotFromFile(first, r);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Implement Fun RySnapshotFromFile\n");
        return result;
    }
    SnapshotRequest request;
};

// The values 0x196 and 0xffffff96 both have 0x96, which is 150, as their low byte. They must still
// take the plain function, so a comparison cut down to 8 bits would fail here.
TEST_F(SnapshotFromFileTest, CoderSelectsThePlayerFunction) {
    const struct {
        uint32_t coder;
        bool h265;
    } cases[] = {{150, true},    {96, false},         {0, false},
                 {0x196, false}, {0xffffff96, false}, {151, false}};
    for (const auto &c : cases) {
        // Without this reset the calls of earlier cases would add up and the size check of one
        // call would fail from the second case on.
        playerdouble::reset();
        request.videoCoder = c.coder;
        EXPECT_EQ(snapshot(0, &request), 0);
        const auto calls = playerdouble::calls();
        ASSERT_EQ(calls.size(), 1u) << c.coder;
        // The paths are compared as addresses: the player gets pointers into the caller's request,
        // not copies of the text.
        const intptr_t source = reinterpret_cast<intptr_t>(request.sourcePath);
        const intptr_t image = reinterpret_cast<intptr_t>(request.imagePath);
        if (c.h265) {
            EXPECT_EQ(calls[0].function, "RY_SnapshotFromFile2");
            // The words arrive as 2, 3, 1, that is word2052, word2056, then word2048. This
            // function also takes the coder between the two paths; the plain one does not.
            EXPECT_EQ(calls[0].args, (std::vector<intptr_t>{source, 150, image, 2, 3, 1}));
        } else {
            EXPECT_EQ(calls[0].function, "RY_SnapshotFromFile") << c.coder;
            EXPECT_EQ(calls[0].args, (std::vector<intptr_t>{source, image, 2, 3, 1})) << c.coder;
        }
    }
}

TEST_F(SnapshotFromFileTest, ResultComesFromThePlayerWhateverTheFirstArgument) {
    // Zero, -1 and a real address stand in turn as the first argument, and none of them changes
    // the result or stops the call.
    for (intptr_t first : {intptr_t{0}, intptr_t{-1}, reinterpret_cast<intptr_t>(&request)}) {
        playerdouble::scriptResult("RY_SnapshotFromFile", -10);
        EXPECT_EQ(snapshot(first, &request), -10);
    }
    request.videoCoder = 150;
    playerdouble::scriptResult("RY_SnapshotFromFile2", 7);
    EXPECT_EQ(snapshot(0, &request), 7);
}

TEST_F(SnapshotFromFileTest, NullRequestCallsNothing) {
    EXPECT_EQ(snapshot(0, nullptr), -1);
    EXPECT_TRUE(playerdouble::calls().empty());
}

TEST_F(SnapshotFromFileTest, PathFieldWithoutItsEndCallsNothing) {
    for (char *field : {request.sourcePath, request.imagePath}) {
        // The copy keeps the request whole, so each pass has just one path without its end and the
        // other one valid. Comparing the pointers picks the same field in the copy.
        SnapshotRequest full = request;
        char *copy = field == request.sourcePath ? full.sourcePath : full.imagePath;
        std::memset(copy, 'a', RY_SNAPSHOT_PATH_BYTES);
        EXPECT_EQ(snapshot(0, &full), -1);
        EXPECT_TRUE(playerdouble::calls().empty());
    }
    // The longest path that fits still reaches the player.
    std::memset(request.imagePath, 'a', RY_SNAPSHOT_PATH_BYTES - 1);
    // The zero takes the last byte of the field, so the path is RY_SNAPSHOT_PATH_BYTES - 1
    // characters long, the limit at which a request is still accepted.
    request.imagePath[RY_SNAPSHOT_PATH_BYTES - 1] = '\0';
    EXPECT_EQ(snapshot(0, &request), 0);
    EXPECT_EQ(playerdouble::calls().size(), 1u);
}

// Each path must end inside its field; the request sits at the end of its own
// block, so a read past it would show under AddressSanitizer.
TEST_F(SnapshotFromFileTest, PathWithoutItsZeroIsRefused) {
    for (char *path : {request.sourcePath, request.imagePath}) {
        for (uint32_t coder : {96u, 150u}) {
            auto copy = std::make_unique<SnapshotRequest>(request);
            // Moves the field's offset within the fixture's request over to the heap copy, so one
            // loop serves both paths.
            char *field =
                reinterpret_cast<char *>(copy.get()) + (path - reinterpret_cast<char *>(&request));
            std::memset(field, 'a', RY_SNAPSHOT_PATH_BYTES);
            copy->videoCoder = coder;
            // The byte 0x61 is the letter 'a', so the words hold no zero either. A search that ran
            // on from a path into them would not find an end there by luck.
            copy->word2048 = copy->word2052 = copy->word2056 = 0x61616161;
            EXPECT_EQ(snapshot(0, copy.get()), -1);
        }
    }
    // Checked once after both loops: neither player function was reached for either coder.
    EXPECT_TRUE(playerdouble::calls().empty());
}

}  // namespace
