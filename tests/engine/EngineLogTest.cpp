// FFmpeg's messages about the engine's objects reach the log library at
// their level, filtered; messages about other objects go on to FFmpeg's
// standard callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TestMedia.h"
#include "VEDAVizozuDefs.h"
#include "engine/base/EngineThread.h"
#include "engine/decode/VideoDecoder.h"
#include "engine/log/EngineLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace vizt {
namespace {

// A file that cannot be opened reads as an empty string, so a log that was never written fails the
// searches for expected text, not the read.
std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EngineLog, OwnMessagesGoToTheLogAtTheirLevelOthersToFfmpeg) {
    const rytest::TempDir dir;
    const std::string log = dir.file("engine.log");
    ASSERT_EQ(setenv("RY_LOG_FILE", log.c_str(), 1), 0);
    ASSERT_EQ(unsetenv(RY_ENGINE_LOG_ENV), 0);  // the default: warnings and worse
    // The standard callback prints info messages at this level, so an "ours info" passed on by
    // mistake would show up on standard error.
    av_log_set_level(AV_LOG_INFO);
    viz::installEngineLog();

    AVCodecContext *ours = avcodec_alloc_context3(nullptr);
    AVCodecContext *theirs = avcodec_alloc_context3(nullptr);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    // The tag in opaque is the only difference between the two contexts; theirs keeps the null
    // that the allocation leaves there.
    ours->opaque = viz::engineLogTag();

    ::testing::internal::CaptureStderr();
    av_log(ours, AV_LOG_ERROR, "ours error %d\n", 1);
    av_log(ours, AV_LOG_WARNING, "ours warning ");  // in two pieces, one line
    av_log(ours, AV_LOG_WARNING, "continued\n");
    av_log(ours, AV_LOG_INFO, "ours info\n");
    av_log(theirs, AV_LOG_ERROR, "theirs error\n");
    av_log(nullptr, AV_LOG_WARNING, "nobody's warning\n");
    viz::EngineThread thread;
    // The same null context as the call before, so only the calling thread can make this message
    // the engine's. The join below ensures it has been sent before the capture ends.
    thread.start([] { av_log(nullptr, AV_LOG_WARNING, "from an engine thread\n"); });
    thread.join();
    viz::VideoDecoder decoder;  // a decoder that cannot open says why
    EXPECT_EQ(decoder.open(AV_CODEC_ID_NONE, 1, false), RY_E_DECODER);
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    avcodec_free_context(&ours);
    avcodec_free_context(&theirs);

    const std::string written = readAll(log);
    // The bracketed number is FFmpeg's level value: 16 is AV_LOG_ERROR, 24 is AV_LOG_WARNING.
    EXPECT_NE(written.find("[16] FFmpeg: "), std::string::npos) << written;
    EXPECT_NE(written.find("ours error 1"), std::string::npos) << written;
    EXPECT_NE(written.find("[24] FFmpeg: "), std::string::npos) << written;
    // Found only if no prefix or line break came between the two pieces.
    EXPECT_NE(written.find("ours warning continued"), std::string::npos) << written;
    EXPECT_NE(written.find("from an engine thread"), std::string::npos) << written;
    EXPECT_EQ(written.find("ours info"), std::string::npos) << written;
    // FFmpeg's name for AV_CODEC_ID_NONE is "none", hence the odd wording.
    EXPECT_NE(written.find("[16] VideoDecoder::open: no none decoder"), std::string::npos)
        << written;
    EXPECT_EQ(written.find("theirs"), std::string::npos) << written;
    EXPECT_EQ(written.find("nobody's"), std::string::npos) << written;

    EXPECT_NE(standardError.find("theirs error"), std::string::npos) << standardError;
    EXPECT_NE(standardError.find("nobody's warning"), std::string::npos) << standardError;
    // The word "theirs" does not contain "ours", so the expected messages cannot trip this search.
    EXPECT_EQ(standardError.find("ours"), std::string::npos) << standardError;
    // The environment belongs to the whole process, so the path would otherwise stay set for tests
    // run after this one.
    unsetenv("RY_LOG_FILE");
}

}  // namespace
}  // namespace vizt
