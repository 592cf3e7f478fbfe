// Ports share one budget of decoder threads: a playing port's decoder moves
// to its new grant at its next closed key frame as other ports open and
// close, and not a picture is lost, repeated or reordered on the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PortProbe.h"
#include "engine/budget/ThreadBudget.h"
#include "engine/port/Port.h"

namespace viz {
namespace {

using rytest::encoderDefaults;
using rytest::MediaFrame;
using rytest::MediaSpec;

struct Recorded {
    std::mutex mutex;
    std::vector<uint32_t> timestamps;
    std::vector<std::string> hashes;

    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return timestamps.size();
    }
};

void onDecode(intptr_t data, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t timestamp,
              const void *, void *user) {
    auto *recorded = static_cast<Recorded *>(user);
    const std::vector<uint8_t> packed = rytest::packedPlanes(reinterpret_cast<const void *>(data));
    std::lock_guard<std::mutex> lock(recorded->mutex);
    recorded->timestamps.push_back(static_cast<uint32_t>(timestamp));
    recorded->hashes.push_back(rytest::md5Hex(packed.data(), packed.size()));
}

uint32_t timestampOf(size_t frame) { return 5000u + static_cast<uint32_t>(frame) * 40u; }

void feedRange(Port &port, const std::vector<MediaFrame> &stream, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        const MediaInfo info = vizt::frameInfo(stream[i], timestampOf(i));
        ASSERT_EQ(
            port.input(stream[i].data.data(), static_cast<int32_t>(stream[i].data.size()), info),
            RY_OK)
            << i;
    }
}

class PortBudget : public ::testing::TestWithParam<std::tuple<int32_t, int>> {
protected:
    // Before anything touches the engine's budget: two threads for all ports.
    static void SetUpTestSuite() { setenv("RY_DECODER_THREADS", "2", 1); }
};

TEST_P(PortBudget, DecoderThreadsFollowOtherPortsAtKeyFramesWithEveryPictureInOrder) {
    const int32_t mode = std::get<0>(GetParam());
    const MediaSpec spec = encoderDefaults(96, 320, 240, 30, 10, std::get<1>(GetParam()));
    const auto &stream = rytest::testStream(spec);
    ASSERT_EQ(stream.size(), 30u);
    const auto direct = rytest::decodeDirectly(stream, spec.coder);
    ASSERT_EQ(ThreadBudget::instance().threads(), 2);

    Recorded recorded;
    Port port(1, vizt::streamInfo(96));
    port.bridges().decode.store(&onDecode, &recorded);
    ASSERT_EQ(port.play(0, mode), RY_OK);

    // Alone, the port gets what its mode asks, up to the budget.
    feedRange(port, stream, 0, 10);
    ASSERT_TRUE(vizt::waitUntil([&] { return recorded.count() >= 10; }));
    EXPECT_EQ(port.decoderThreads(), 2);

    // A second playing port halves the share; the first moves at frame 10.
    // Once it closes, the first takes both threads again at frame 20, while
    // the old decoder still holds pictures of the frames before.
    auto other = std::make_unique<Port>(2, vizt::streamInfo(96));
    ASSERT_EQ(other->play(0, mode), RY_OK);
    feedRange(*other, stream, 0, 1);  // a decoder opens with its port's first frame
    ASSERT_TRUE(vizt::waitUntil([&] { return other->decoderThreads() == 1; }));
    feedRange(port, stream, 10, 20);
    ASSERT_TRUE(vizt::waitUntil([&] { return port.decoderThreads() == 1; }));
    other.reset();
    feedRange(port, stream, 20, 30);
    ASSERT_TRUE(vizt::waitUntil([&] { return recorded.count() >= 30; }));
    EXPECT_EQ(port.decoderThreads(), 2);
    port.close();

    std::lock_guard<std::mutex> lock(recorded.mutex);
    ASSERT_EQ(recorded.timestamps.size(), direct.hashes.size());
    for (size_t i = 0; i < direct.hashes.size(); ++i) {
        EXPECT_EQ(recorded.timestamps[i], timestampOf(direct.units[i])) << i;
        EXPECT_EQ(recorded.hashes[i], direct.hashes[i]) << i;
    }
}

// Slice threads without B-frames, frame threads with them.
INSTANTIATE_TEST_SUITE_P(Modes, PortBudget,
                         ::testing::Values(std::make_tuple(RY_PLAY_LOW_LATENCY, 0),
                                           std::make_tuple(RY_PLAY_LOW_LATENCY, 2),
                                           std::make_tuple(RY_PLAY_BUFFERED, 2)));

TEST(PortBudgetStop, AStoppedPortGivesItsThreadsBack) {
    setenv("RY_DECODER_THREADS", "2", 1);
    ASSERT_EQ(ThreadBudget::instance().threads(), 2);
    const auto &stream = rytest::testStream(encoderDefaults(96, 320, 240, 30, 10, 0));
    Port first(1, vizt::streamInfo(96));
    Port second(2, vizt::streamInfo(96));
    ASSERT_EQ(second.play(0, RY_PLAY_LOW_LATENCY), RY_OK);
    feedRange(second, stream, 0, 1);
    ASSERT_TRUE(vizt::waitUntil([&] { return second.decoderThreads() == 2; }));
    ASSERT_EQ(first.play(0, RY_PLAY_LOW_LATENCY), RY_OK);
    feedRange(first, stream, 0, 1);
    ASSERT_TRUE(vizt::waitUntil([&] { return first.decoderThreads() == 1; }));
    const uint64_t before = ThreadBudget::instance().generation();
    ASSERT_EQ(second.stop(), RY_OK);
    ASSERT_TRUE(vizt::waitUntil([&] { return ThreadBudget::instance().generation() != before; }));
    feedRange(first, stream, 1, 20);  // moves at the key frame of frame 10
    EXPECT_TRUE(vizt::waitUntil([&] { return first.decoderThreads() == 2; }));
}

}  // namespace
}  // namespace viz
