// The engine's own calls on handles that are closed or never existed.
#include <gtest/gtest.h>

#include <cstdint>

#include "RYDisplay.h"
#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

namespace rytest {
namespace {

// Opens a port, closes it at once, and then hands that port, 0 and 0xdeadbeef to seven engine
// calls, each of which must answer RY_E_BAD_HANDLE. The close has to come before the loop, or the
// first value would still name an open stream. RY_InputData gets a real frame with its header
// filled in, so the refusal comes from the handle and not from missing data.
TEST(EngineHandles, ClosedOrUnknownPortsAnswerBadHandle) {
    MediaSpec spec;
    spec.frames = 10;
    MediaInfo info{};
    info.videoCoder = RY_CODER_H264;
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
    ASSERT_EQ(RY_CloseStream(port), RY_OK);
    const MediaFrame &frame = testStream(spec)[0];
    MediaInfo frameInfo{};
    frameInfo.videoCoder = RY_CODER_H264;
    frameInfo.keyFrame = 1;
    int32_t width = 0, height = 0;
    for (uint32_t stale : {port, 0u, 0xdeadbeefu}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(RY_InputData(stale, frame.data.data(), static_cast<int32_t>(frame.data.size()),
                               &frameInfo),
                  RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_Play2(stale, 0, 0), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_Stop(stale), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_Pause(stale, 1), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_GetPictureSize(stale, &width, &height), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_ResetVideoBuffer(stale), RY_E_BAD_HANDLE);
        EXPECT_EQ(RY_CloseStream(stale), RY_E_BAD_HANDLE);
    }
}

}  // namespace
}  // namespace rytest
