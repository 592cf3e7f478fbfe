// Streams in the layouts cameras send, fed through RyInputData as they are:
// key frames that begin with a delimiter or an SEI, three-byte start codes,
// parameter sets sent once. Every picture is shown, and after a buffer reset
// or corrupt data every picture from the first key frame that follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostStream.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"

namespace rytest {
namespace {

struct StreamCase {
    std::string name;
    int coder;
    std::string sharedFile;  // or, when empty, the camera stream below
    MediaSpec camera;
};

MediaSpec camera(int coder, Layout layout, int bframes, bool setsOnce = false) {
    MediaSpec spec;
    spec.coder = coder;
    spec.frames = 30;
    spec.gop = 10;
    spec.bframes = bframes;
    spec.layout = layout;
    spec.setsOnce = setsOnce;
    return spec;
}

std::vector<StreamCase> cases() {
    std::vector<StreamCase> all = {
        {"SharedTest25fpsH264", RY_CODER_H264, "test-25fps.h264", {}},
        {"SharedIPBPH264", RY_CODER_H264, "64x64-I-P-B-P.h264", {}},
        {"SharedBaMwD", RY_CODER_H264, "BA_MW_D.264", {}},
        {"SharedTest25fpsH265", RY_CODER_H265, "test-25fps.h265", {}},
        {"SharedBearH265", RY_CODER_H265, "bear.h265", {}},
    };
    for (int coder : {RY_CODER_H264, RY_CODER_H265}) {
        const std::string name = coder == RY_CODER_H265 ? "H265" : "H264";
        for (Layout layout :
             {Layout::Delimiters, Layout::SeiFirst, Layout::ThreeByte, Layout::SeparateSets})
            all.push_back(
                {name + layoutName(layout) + "BFrames", coder, "", camera(coder, layout, 2)});
        all.push_back({name + "SetsOnce", coder, "", camera(coder, Layout::AsEncoded, 0, true)});
        all.push_back(
            {name + "SetsOnceDelimiters", coder, "", camera(coder, Layout::Delimiters, 0, true)});
    }
    MediaSpec openGop = camera(RY_CODER_H265, Layout::Delimiters, 2);
    openGop.openGop = true;
    all.push_back({"H265OpenGopDelimitersBFrames", RY_CODER_H265, "", openGop});
    return all;
}

void PrintTo(const StreamCase &c, std::ostream *out) { *out << c.name; }

uint32_t stampOf(size_t fed) { return 700000u + static_cast<uint32_t>(fed) * 40u; }

class KeyFrameLayouts : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        const StreamCase &c = GetParam();
        frames_ = c.sharedFile.empty() ? testStream(c.camera) : sharedStream(c.sharedFile, c.coder);
        if (frames_.empty())
            GTEST_SKIP() << c.sharedFile << " is not installed";
        ASSERT_TRUE(frames_.front().keyFrame);
        recorder_ =
            std::make_unique<HostStream>(MediaSpec{.coder = c.coder, .frameRate = 25}, true);
        ASSERT_TRUE(recorder_->start(RY_PLAY_LOW_LATENCY));
    }

    // Feeds frames[first..] and then, looped, the whole stream once more. The
    // frames before the first key frame may be refused (the display or the
    // engine waits for one); from it on each is taken, and the pictures are
    // those libavcodec makes of the frames from that key frame.
    void feedFromTheNextKeyFrame(size_t first) {
        std::vector<MediaFrame> taken;
        std::vector<uint32_t> stamps;
        std::vector<const MediaFrame *> list;
        for (size_t i = first; i < frames_.size(); ++i)
            list.push_back(&frames_[i]);
        for (const MediaFrame &frame : frames_)
            list.push_back(&frame);
        bool started = false;
        for (const MediaFrame *frame : list) {
            const uint32_t stamp = stampOf(fed_++);
            const int32_t status = recorder_->feedTaken(*frame, stamp);
            started = started || frame->keyFrame;
            if (!started) {
                EXPECT_TRUE(status == kDisplayDropped || status == RY_E_NEED_KEY_FRAME ||
                            status == RY_OK)
                    << status;
                continue;
            }
            ASSERT_EQ(status, RY_OK) << "frame " << frame->index << " of the loop";
            taken.push_back(*frame);
            stamps.push_back(stamp);
        }
        for (int index : directOrder(taken, GetParam().coder, taken.size(), &frames_.front()))
            expected_.push_back(stamps[static_cast<size_t>(index)]);
        ASSERT_TRUE(recorder_->waitPositions(expected_.size()));
        EXPECT_TRUE(recorder_->staysAt(expected_.size(), std::chrono::milliseconds(300)));
        EXPECT_EQ(recorder_->positions(), expected_);
    }

    // A frame in the stream that is not a key frame, near the middle.
    size_t middle() const {
        size_t i = frames_.size() / 2;
        while (i < frames_.size() && frames_[i].keyFrame)
            ++i;
        return i < frames_.size() ? i : 1;
    }

    std::vector<MediaFrame> frames_;
    std::unique_ptr<HostStream> recorder_;
    std::vector<uint32_t> expected_;
    size_t fed_ = 0;
};

TEST_P(KeyFrameLayouts, EveryPictureShownThenAgainFromTheFirstKeyFrameAfterResetAndCorruption) {
    // As a live feed starts: from the first frame, which is a key frame.
    {
        SCOPED_TRACE("start");
        std::vector<uint32_t> stamps;
        for (const MediaFrame &frame : frames_) {
            stamps.push_back(stampOf(fed_));
            ASSERT_EQ(recorder_->feedTaken(frame, stampOf(fed_++)), RY_OK) << frame.index;
        }
        for (int index : directOrder(frames_, GetParam().coder, frames_.size()))
            expected_.push_back(stamps[static_cast<size_t>(index)]);
        ASSERT_TRUE(recorder_->waitPositions(expected_.size()));
        EXPECT_EQ(recorder_->positions(), expected_);
    }
    {
        SCOPED_TRACE("after a reset");
        ASSERT_EQ(recorder_->control(RY_CTRL_RESET_BUFFER), RY_OK);
        feedFromTheNextKeyFrame(middle());
    }
    {
        SCOPED_TRACE("after corrupt data");
        MediaFrame noise;
        noise.data = {0, 0, 0, 1};
        if (GetParam().coder == RY_CODER_H265)
            noise.data.insert(noise.data.end(), {0x02, 0x01});  // TRAIL_R
        else
            noise.data.push_back(0x41);  // non-IDR slice
        for (int i = 0; i < 300; ++i)
            noise.data.push_back(static_cast<uint8_t>(0xff - i));
        recorder_->feedTaken(noise, stampOf(fed_++));
        ASSERT_TRUE(
            recorder_->waitFor([&] { return recorder_->messages(kHostKeyFrameNeeded) > 0; }));
        feedFromTheNextKeyFrame(middle());
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, KeyFrameLayouts, ::testing::ValuesIn(cases()),
                         [](const auto &param) { return param.param.name; });

}  // namespace
}  // namespace rytest
