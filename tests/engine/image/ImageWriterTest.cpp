/*
 * Checks viz::writeImage by writing synthetic pictures into a temporary directory and looking at
 * the status, the decoded file and what the directory then holds. makePicture supplies frames
 * whose pixel values are known in advance, and decodeImage reads the result back through FFmpeg,
 * so the expected values do not come from the writer. Comparing the directory listing exposes
 * partial or temporary files that a status code alone would not show.
 */
#include "engine/image/ImageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace fs = std::filesystem;

namespace {

struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A picture with a horizontal luma ramp and constant chroma, so pixel values
// can be checked after a lossless round trip.
FramePtr makePicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Format and size must be set before this call, because the plane layout is computed from
    // them.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // Luma runs from 16 at the left to 16 + 219 = 235 at the right; at width 161, column 80 gets
    // 16 + 17520 / 160 = 125. A width of 1 divides by 1 instead of 0. Rows are stepped by
    // linesize, which may exceed the width.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] =
                static_cast<uint8_t>(16 + (x * 219) / (width > 1 ? width - 1 : 1));
    // Chroma sizes round up so that an odd last row or column is covered: 91 rows of luma need 46
    // of chroma.
    const int chromaRows = (height + 1) / 2;
    // NV12 interleaves both chroma components in one plane, so a width of 161 fills 81 pairs, or
    // 162 bytes, per row. The other branch expects two separate half-size planes. The value 128 is
    // neutral, which makes the picture gray.
    if (format == AV_PIX_FMT_NV12) {
        for (int y = 0; y < chromaRows; ++y)
            std::fill_n(frame->data[1] + y * frame->linesize[1], ((width + 1) / 2) * 2, 128);
    } else {
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < chromaRows; ++y)
                std::fill_n(frame->data[plane] + y * frame->linesize[plane], (width + 1) / 2, 128);
    }
    return frame;
}

// The file decoded back through libavformat and libavcodec, as RGB24.
struct DecodedImage {
    int width = 0, height = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<uint8_t> rgb;  // width * 3 bytes per row
};

// Returns false on the first step that fails; `out` is not touched until a picture has been
// decoded.
bool decodeImage(const std::string &path, DecodedImage &out) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> formatGuard(
        format, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1)
        return false;
    const AVCodecParameters *par = format->streams[0]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (avcodec_parameters_to_context(ctx.get(), par) < 0 ||
        avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return false;
    AVPacket *packet = av_packet_alloc();
    FramePtr frame(av_frame_alloc());
    bool got = false;
    while (!got && av_read_frame(format, packet) >= 0) {
        if (avcodec_send_packet(ctx.get(), packet) >= 0)
            got = avcodec_receive_frame(ctx.get(), frame.get()) >= 0;
        av_packet_unref(packet);
    }
    // A decoder may hold its picture until the input ends, so a null packet flushes it out before
    // the file is judged unreadable.
    if (!got) {
        avcodec_send_packet(ctx.get(), nullptr);
        got = avcodec_receive_frame(ctx.get(), frame.get()) >= 0;
    }
    av_packet_free(&packet);
    if (!got)
        return false;
    out.width = frame->width;
    out.height = frame->height;
    out.codec = par->codec_id;
    // Source and target have the same size, so this converts the pixel format without resizing.
    SwsContext *sws = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    out.rgb.assign(static_cast<size_t>(frame->width) * 3 * frame->height, 0);
    uint8_t *dst[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {frame->width * 3, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return true;
}

class ImageWriterTest : public ::testing::Test {
protected:
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    // Lists only the top level, in an unspecified order. Tests that expect several names sort
    // them, and look into subdirectories separately.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }
    // Must stay declared before dir_, whose initializer calls temp_.path(); members are
    // initialized in declaration order.
    rytest::TempDir temp_;
    fs::path dir_ = temp_.path();
};

struct FormatCase {
    const char *name;
    AVCodecID codec;
    bool lossless;
};

// The mixed upper and lower case names require extension matching to ignore case.
TEST_F(ImageWriterTest, EachExtensionWritesItsFormatThatDecodesBackToThePicture) {
    const FormatCase cases[] = {
        {"shot.jpg", AV_CODEC_ID_MJPEG, false}, {"shot.JPEG", AV_CODEC_ID_MJPEG, false},
        {"shot.png", AV_CODEC_ID_PNG, true},    {"shot.Png", AV_CODEC_ID_PNG, true},
        {"shot.bmp", AV_CODEC_ID_BMP, true},    {"shot.BMP", AV_CODEC_ID_BMP, true},
    };
    // An odd size checks the chroma rounding of 4:2:0 pictures.
    const int width = 161, height = 91;
    FramePtr picture = makePicture(width, height);
    ASSERT_TRUE(picture);
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(viz::writeImage(picture.get(), path(c.name).c_str()), RY_OK);
        DecodedImage image;
        ASSERT_TRUE(decodeImage(path(c.name), image));
        EXPECT_EQ(image.codec, c.codec);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        // Left edge is black, right edge white, gray in between (limited
        // range luma 16..235 becomes 0..255); JPEG may differ a little.
        const int tolerance = c.lossless ? 3 : 12;
        // Offset of the middle row: 45 * 161 * 3 = 21735. The checks read red of the first and
        // last pixels and green of column 80, where luma 125 expands to (125 - 16) * 255 / 219,
        // about 127, within the lossless tolerance of 3 around 128.
        const size_t row = static_cast<size_t>(height / 2) * width * 3;
        EXPECT_NEAR(image.rgb[row], 0, tolerance);
        EXPECT_NEAR(image.rgb[row + (width - 1) * 3], 255, tolerance);
        EXPECT_NEAR(image.rgb[row + (width / 2) * 3 + 1], 128, tolerance);
        // Removing each result lets the final listing reveal any additional file. The error_code
        // overload does not throw; a failed removal shows up in that listing.
        std::error_code ec;
        fs::remove(path(c.name), ec);
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(ImageWriterTest, OtherPixelFormatsAreConverted) {
    FramePtr picture = makePicture(64, 48, AV_PIX_FMT_NV12);
    ASSERT_TRUE(picture);
    ASSERT_EQ(viz::writeImage(picture.get(), path("nv12.png").c_str()), RY_OK);
    DecodedImage image;
    ASSERT_TRUE(decodeImage(path("nv12.png"), image));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
}

TEST_F(ImageWriterTest, ReplacesAnExistingFileWholly) {
    // The old content is 1 MiB, far more than a 32x32 PNG needs. Overwriting only its beginning
    // would leave the size unchanged and fail the size check below.
    const std::string target = path("shot.png");
    { std::ofstream(target) << std::string(1 << 20, 'x'); }
    FramePtr picture = makePicture(32, 32);
    ASSERT_EQ(viz::writeImage(picture.get(), target.c_str()), RY_OK);
    DecodedImage image;
    ASSERT_TRUE(decodeImage(target, image));
    EXPECT_EQ(image.width, 32);
    EXPECT_LT(fs::file_size(target), 1u << 20);
    EXPECT_EQ(entries(), std::vector<std::string>{"shot.png"});
}

TEST_F(ImageWriterTest, UnknownExtensionsAreRefusedAndWriteNothing) {
    FramePtr picture = makePicture(32, 32);
    // Only the last suffix of the file name itself may count: "shot.jpg.txt" ends in the wrong
    // one, "png" has no dot, and in "a.png/shot" the dot belongs to the folder. That folder is
    // created so that a missing directory cannot be the reason for the refusal.
    const char *names[] = {"shot.gif", "shot", "shot.", "shot.jpg.txt", "png", "a.png/shot"};
    fs::create_directory(dir_ / "a.png");
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(viz::writeImage(picture.get(), path(name).c_str()), RY_E_IMAGE_FORMAT);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a.png"});
    EXPECT_TRUE(fs::is_empty(dir_ / "a.png"));
}

TEST_F(ImageWriterTest, UnwritablePathsAnswerIoAndLeaveNoTemporaryFile) {
    FramePtr picture = makePicture(32, 32);
    fs::create_directory(dir_ / "taken.jpg");
    fs::create_directory(dir_ / "sub");
    const std::string paths[] = {
        path("missing/shot.jpg"),  // folder does not exist
        path("taken.jpg"),         // a directory is in the way
        "/proc/self/shot.png",     // a folder that takes no new files
        "",
    };
    for (const std::string &p : paths) {
        SCOPED_TRACE(p);
        EXPECT_EQ(viz::writeImage(picture.get(), p.c_str()), RY_E_IO);
    }
    // A null path needs its own call, since the std::string array above cannot hold one. Like the
    // empty path, it must answer an I/O error and not a format error.
    EXPECT_EQ(viz::writeImage(picture.get(), nullptr), RY_E_IO);
    std::vector<std::string> left = entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"sub", "taken.jpg"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "taken.jpg"));
}

TEST_F(ImageWriterTest, PicturesThatCannotBeEncodedAreBadArguments) {
    EXPECT_EQ(viz::writeImage(nullptr, path("shot.jpg").c_str()), RY_E_BAD_ARGUMENT);
    // A newly allocated frame has no size, format or pixel data.
    FramePtr empty(av_frame_alloc());
    EXPECT_EQ(viz::writeImage(empty.get(), path("shot.jpg").c_str()), RY_E_BAD_ARGUMENT);
    FramePtr picture = makePicture(32, 32);
    // Only the format is spoiled, after the buffers were allocated, so size and data remain valid
    // and the format alone must cause the refusal.
    picture->format = AV_PIX_FMT_NONE;
    EXPECT_EQ(viz::writeImage(picture.get(), path("shot.png").c_str()), RY_E_BAD_ARGUMENT);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
