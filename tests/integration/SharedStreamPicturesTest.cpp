// The engine's own calls on real streams from other encoders: the pictures
// of the decode callback against published per-picture MD5s (a plain decode
// on Linux), on Linux and under Wine alike.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"
#include "support/PackedPicture.h"

#ifndef RY_SHARED_MEDIA_DIR
// Used only when the build does not define the directory itself.
#define RY_SHARED_MEDIA_DIR "/work/shared/media"
#endif

namespace rytest {
namespace {

// MD5s of the decode callback's pictures, taken after packing their planes
// as NV12 as the published lists are.
class PictureHashes {
public:
    // Static, so that it can be registered as a plain function; the object comes back through the
    // user pointer. Of the picture arguments only the address is read.
    static void onDecode(intptr_t address, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                         const void *, void *user) {
        auto *self = static_cast<PictureHashes *>(user);
        // Hashed before the lock is taken, so a waiting test thread is not held up by it. Only the
        // hash is kept, so nothing refers to the picture once the callback returns.
        const std::string hash = nv12Hash(reinterpret_cast<const void *>(address));
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->hashes_.push_back(hash);
        self->changed_.notify_all();
    }

    // Pictures that arrived before the call count too. Returns false if there are still fewer than
    // count after 20 seconds.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return hashes_.size() >= count; });
    }
    // A copy made under the lock, which the caller can cut and compare without holding it.
    std::vector<std::string> hashes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hashes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> hashes_;
};

struct SharedStream {
    const char *file;
    int coder;
};

class SharedStreams : public ::testing::TestWithParam<SharedStream> {};

TEST_P(SharedStreams, DecodedPicturesMatchThePublishedHashes) {
    const SharedStream &stream = GetParam();
    const std::string path = std::string(RY_SHARED_MEDIA_DIR) + "/" + stream.file;
    // A stream that is absent skips its test, but one that is present with an empty hash list
    // fails below.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    const std::vector<std::string> expected = readLines(path + ".md5");
    ASSERT_FALSE(expected.empty());
    const std::vector<MediaFrame> frames = splitAccessUnits(readFile(path), stream.coder);
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(frames.front().keyFrame);

    MediaInfo info{};
    info.videoCoder = static_cast<uint16_t>(stream.coder);
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
    // The callback writes here through the registered pointer, so this must outlive the open
    // stream.
    PictureHashes pictures;
    // Registered before play starts, so that the first picture is not missed: the comparison below
    // goes by position.
    ASSERT_EQ(RY_SetDecodeCallBack(port, &PictureHashes::onDecode, &pictures), RY_OK);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
    // Twice over: the second pass's first key frame pushes out the pictures
    // that the decoder holds back for reordering at the end of the first.
    for (int pass = 0; pass < 2; ++pass) {
        for (const MediaFrame &frame : frames) {
            MediaInfo frameInfo{};
            frameInfo.videoCoder = static_cast<uint16_t>(stream.coder);
            frameInfo.keyFrame = frame.keyFrame ? 1 : 0;
            frameInfo.wordA = static_cast<uint32_t>(frame.index);
            int32_t status;
            // A busy engine is offered the same frame again after 5 ms, so no frame is skipped;
            // any other status leaves the loop and is checked.
            while ((status = RY_InputData(port, frame.data.data(),
                                          static_cast<int32_t>(frame.data.size()), &frameInfo)) ==
                   RY_E_BUSY)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(status, RY_OK) << "pass " << pass << " frame " << frame.index;
        }
    }
    // Not an ASSERT, so that the stream is still closed after a timeout.
    EXPECT_TRUE(pictures.waitFor(expected.size()));
    ASSERT_EQ(RY_CloseStream(port), RY_OK);
    std::vector<std::string> got = pictures.hashes();
    ASSERT_GE(got.size(), expected.size());
    // Drops what the second pass added: with 250 published hashes, the first 250 pictures are
    // compared. The size check above keeps resize from padding with empty strings.
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, SharedStreams,
                         ::testing::Values(SharedStream{"test-25fps.h264", RY_CODER_H264},
                                           SharedStream{"64x64-I-P-B-P.h264", RY_CODER_H264},
                                           SharedStream{"test-25fps.h265", RY_CODER_H265},
                                           SharedStream{"bear.h265", RY_CODER_H265}),
                         [](const auto &param) {
                             std::string name;
                             // GoogleTest parameter names take only letters, digits and
                             // underscores: "bear.h265" becomes "bear_h265".
                             for (const char *c = param.param.file; *c; ++c)
                                 name += (std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             return name;
                         });

}  // namespace
}  // namespace rytest
