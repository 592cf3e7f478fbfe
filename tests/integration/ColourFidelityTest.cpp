// Colours of streams tagged with different matrices and ranges, and of
// untagged ones, fed through the exports: the draw surface of a headless
// stream, its snapshots and a window (scaled) must show the colours the
// stream was made from.
// The streams are eight solid bars made in RGB by the ffmpeg command and
// turned into YUV with the matrix and range under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "RYDisplay.h"
#include "SharedDisplay.h"
#include "TestMedia.h"
#include "TestWindow.h"
#include "VEDAVizozuDefs.h"

namespace {

using rytest::MediaFrame;
using rytest::MediaSpec;

const bool registered = rytest::useSharedDisplay();

// The bars, left to right in the top row, then the bottom row, as 0xRRGGBB.
constexpr std::array<uint32_t, 8> kBars = {0xfd0000, 0x00fd00, 0x0000fe, 0xffffff,
                                           0xc0c000, 0x00c0c0, 0xc000c0, 0x404040};

struct ColourCase {
    const char *name;
    int coder;
    int width, height;
    const char *matrix;  // scale filter's out_color_matrix: how the YUV was made
    const char *range;   // tv or pc
    const char *tag;     // -colorspace written into the stream, null: none
};

void PrintTo(const ColourCase &c, std::ostream *out) { *out << c.name; }

std::string colourSource(uint32_t rgb, int width, int height) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%06X", rgb);
    std::ostringstream source;
    source << "color=c=" << colour << ":s=" << width << 'x' << height << ":r=25,format=rgb24";
    return source.str();
}

// The RGB pictures of `graph` turned into YUV as the case says, one access
// unit per frame; a single key frame carries its parameter sets.
std::vector<MediaFrame> encodeStream(const ColourCase &c, const std::string &graph,
                                     const std::string &path) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -filter_complex '" << graph
        << ",scale=out_color_matrix=" << c.matrix << ":out_range=" << c.range
        << ",format=yuv420p' -frames:v 5 -color_range " << c.range;
    if (c.tag != nullptr) {
        cmd << " -colorspace " << c.tag;
    }
    if (c.coder == RY_CODER_H265) {
        cmd << " -c:v libx265 -x265-params log-level=error:repeat-headers=1:bframes=0:qp=4 -f hevc";
    } else {
        cmd << " -c:v libx264 -qp 4 -bf 0 -x264-params repeat-headers=1 -f h264";
    }
    cmd << " '" << path << "'";
    if (std::system(cmd.str().c_str()) != 0) {
        ADD_FAILURE() << "encoding failed: " << cmd.str();
        return {};
    }
    return rytest::splitAccessUnits(rytest::readFile(path), c.coder);
}

std::vector<MediaFrame> barStream(const ColourCase &c, const std::string &path) {
    std::ostringstream graph;
    for (size_t i = 0; i < kBars.size(); ++i) {
        graph << colourSource(kBars[i], c.width / 4, c.height / 2) << "[b" << i << "];";
    }
    graph << "[b0][b1][b2][b3]hstack=4[top];[b4][b5][b6][b7]hstack=4[bottom];[top][bottom]vstack";
    return encodeStream(c, graph.str(), path);
}

// Packed RGB24 rows of width x height.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// The bar colours the image was made from, pixel by pixel.
uint32_t sourceAt(const RgbImage &image, int x, int y) {
    const int column = std::min(x / (image.width / 4), 3);
    const int row = std::min(y / (image.height / 2), 1);
    return kBars[static_cast<size_t>(row * 4 + column)];
}

int channelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {16, 8, 0}) {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                         static_cast<int>((b >> shift) & 0xff)));
    }
    return worst;
}

// The largest channel difference inside the bars (a margin of a quarter
// bar away from their edges, where chroma subsampling blends them).
int worstInsideBars(const RgbImage &image) {
    const int barWidth = image.width / 4;
    const int barHeight = image.height / 2;
    int worst = 0;
    for (int y = 0; y < image.height; ++y) {
        const int inRow = y % barHeight;
        if (inRow < barHeight / 4 || inRow >= barHeight * 3 / 4)
            continue;
        for (int x = 0; x < image.width; ++x) {
            const int inColumn = x % barWidth;
            if (inColumn < barWidth / 4 || inColumn >= barWidth * 3 / 4)
                continue;
            worst = std::max(worst, channelDifference(image.at(x, y), sourceAt(image, x, y)));
        }
    }
    return worst;
}

// Peak signal to noise ratio of the whole image against its source, in dB.
double psnr(const RgbImage &image) {
    double squares = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t a = image.at(x, y);
            const uint32_t b = sourceAt(image, x, y);
            for (int shift : {16, 8, 0}) {
                const double d = static_cast<double>((a >> shift) & 0xff) -
                                 static_cast<double>((b >> shift) & 0xff);
                squares += d * d;
            }
        }
    }
    const double mean = squares / (3.0 * image.width * image.height);
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// An image file decoded to RGB24 (JPEG as its decoder reads JFIF's YUV).
bool readImage(const std::string &path, RgbImage &out) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> formatGuard(
        format, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1)
        return false;
    const AVCodecParameters *par = format->streams[0]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr)
        return false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (avcodec_parameters_to_context(context.get(), par) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(),
                                                           [](AVPacket *p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(),
                                                        [](AVFrame *f) { av_frame_free(&f); });
    bool got = false;
    while (!got && av_read_frame(format, packet.get()) >= 0) {
        if (avcodec_send_packet(context.get(), packet.get()) >= 0)
            got = avcodec_receive_frame(context.get(), frame.get()) >= 0;
        av_packet_unref(packet.get());
    }
    if (!got)
        return false;
    out.width = frame->width;
    out.height = frame->height;
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    SwsContext *scale = sws_getContext(
        out.width, out.height, static_cast<AVPixelFormat>(frame->format), out.width, out.height,
        AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (scale == nullptr)
        return false;
    uint8_t *dst[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {out.width * 3, 0, 0, 0};
    sws_scale(scale, frame->data, frame->linesize, 0, out.height, dst, stride);
    sws_freeContext(scale);
    return true;
}

// The last surface the draw callback was given, as RGB24.
struct DrawnSurface {
    std::mutex mutex;
    std::condition_variable changed;
    RgbImage image;
    int draws = 0;

    static void onDraw(intptr_t value, intptr_t user) {
        auto &self = *reinterpret_cast<DrawnSurface *>(user);
        const auto &picture = *reinterpret_cast<const RyDrawPicture *>(value);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.image.width = picture.width;
        self.image.height = picture.height;
        self.image.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t *row = picture.pixels + static_cast<ptrdiff_t>(y) * picture.stride;
            for (int x = 0; x < picture.width; ++x) {
                uint8_t *out = &self.image.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                out[0] = row[x * 4 + 2];  // B, G, R, X in memory
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4 + 0];
            }
        }
        ++self.draws;
        self.changed.notify_all();
    }

    bool waitForDraws(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return draws >= count; });
    }
};

class ColourFidelity : public testing::TestWithParam<ColourCase> {};

// Opens a live stream of the case, plays it into `window` (0 headless) with
// the draw callback, in fisheye mode `fisheye` (RySetFishEyeMode's value),
// and feeds the frames; false when a step failed.
bool playBars(const ColourCase &c, const std::vector<MediaFrame> &frames, uint32_t window,
              DrawnSurface &drawn, CodecContext &context, intptr_t fisheye = RY_FISHEYE_AS_SENT) {
    MediaSpec spec;
    spec.coder = c.coder;
    spec.width = c.width;
    spec.height = c.height;
    context = rytest::liveStreamContext(spec);
    if (RyOpenCodecObject(&context) != 1 ||
        RySetVideoDrawCallback(&context, &DrawnSurface::onDraw,
                               reinterpret_cast<intptr_t>(&drawn)) != 0 ||
        RySetFishEyeMode(&context, 0, fisheye) != 0) {
        return false;
    }
    PlayRecord record;
    std::memset(&record, 0, sizeof record);
    record.window = window;
    if (RyStartPlay(&context, &record) != 0)
        return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        MediaFrame frame = frames[i];
        frame.keyFrame = i == 0;
        const FrameHeader header = rytest::frameHeader(frame, spec, static_cast<uint32_t>(i * 40));
        if (RyInputData(&context, &header) != 0)
            return false;
    }
    return drawn.waitForDraws(1);
}

TEST_P(ColourFidelity, DrawSurfaceAndSnapshotsShowTheSourceColours) {
    const ColourCase &c = GetParam();
    rytest::TempDir dir;
    const std::vector<MediaFrame> frames = barStream(c, dir.file("bars.bin"));
    ASSERT_FALSE(frames.empty());
    CodecContext context;
    DrawnSurface drawn;
    ASSERT_TRUE(playBars(c, frames, 0, drawn, context));

    struct Shown {
        const char *where;
        int tolerance;
    };
    // JPEG quantises its own YUV once more.
    const Shown shown[] = {{"surface", 2}, {"png", 2}, {"bmp", 2}, {"jpg", 4}};
    for (const Shown &s : shown) {
        SCOPED_TRACE(s.where);
        RgbImage image;
        if (std::strcmp(s.where, "surface") == 0) {
            std::lock_guard<std::mutex> lock(drawn.mutex);
            image = drawn.image;
        } else {
            const std::string path = dir.file(std::string("shot.") + s.where);
            ASSERT_EQ(RySnapshot(&context, reinterpret_cast<intptr_t>(path.c_str()), 0), 0);
            ASSERT_TRUE(readImage(path, image));
        }
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        const int worst = worstInsideBars(image);
        std::printf("%s %s: largest difference %d, PSNR %.1f dB\n", c.name, s.where, worst,
                    psnr(image));
        EXPECT_LE(worst, s.tolerance);
    }
    EXPECT_EQ(RyCloseCodecObject(&context), 1);
}

// Windows smaller than the picture: reduced by whole pixels (a half, a
// quarter), by the area filter (to 3/10) and by the bilinear one (to 2/3)
// before the conversion, each shows the same colours.
TEST_P(ColourFidelity, WindowShowsTheSourceColours) {
    const ColourCase &c = GetParam();
    rytest::TempDir dir;
    const std::vector<MediaFrame> frames = barStream(c, dir.file("bars.bin"));
    ASSERT_FALSE(frames.empty());
    struct Size {
        int numerator, denominator;
    };
    for (const Size size : {Size{1, 2}, Size{1, 4}, Size{3, 10}, Size{2, 3}}) {
        const int width = c.width * size.numerator / size.denominator;
        const int height = c.height * size.numerator / size.denominator;
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        rytest::TestWindow window(0, 0, width, height);
        ASSERT_TRUE(window.ok());
        CodecContext context;
        DrawnSurface drawn;
        ASSERT_TRUE(playBars(c, frames, static_cast<uint32_t>(window.id()), drawn, context));

        const auto barCentre = [&](size_t bar, int &x, int &y) {
            x = static_cast<int>(bar % 4) * width / 4 + width / 8;
            y = static_cast<int>(bar / 4) * height / 2 + height / 4;
        };
        // Until the last bar is drawn, then every bar at once.
        int x = 0;
        int y = 0;
        barCentre(kBars.size() - 1, x, y);
        EXPECT_TRUE(rytest::waitUntil(
            [&] { return rytest::closeTo(window.pixel(x, y), kBars.back(), 8); }));
        const int reach = std::min(8, width / 16);
        int worst = 0;
        for (size_t bar = 0; bar < kBars.size(); ++bar) {
            barCentre(bar, x, y);
            for (const int dx : {-reach, 0, reach}) {
                worst = std::max(worst, channelDifference(window.pixel(x + dx, y), kBars[bar]));
            }
        }
        std::printf("%s window %dx%d: largest difference %d\n", c.name, width, height, worst);
        EXPECT_LE(worst, 3);
        EXPECT_EQ(RyCloseCodecObject(&context), 1);
    }
}

// A fisheye layout of an untagged stream: its pictures are made at the
// layout's size (a headless panorama of 1280x720 has 360 lines, a quad in a
// small window fewer), yet they are the stream's and are read with its
// default matrix, as the window and the plain surface read them.
struct DewarpedCase {
    const char *name;
    ColourCase stream;
    intptr_t mode;
    int windowWidth, windowHeight;  // 0: headless
};

void PrintTo(const DewarpedCase &c, std::ostream *out) { *out << c.name; }

class DewarpedColours : public testing::TestWithParam<DewarpedCase> {};

constexpr uint32_t kGreen = 0x00fd00;  // read with the wrong matrix, off by far more than 2

TEST_P(DewarpedColours, ReadWithTheStreamsDefaultMatrix) {
    const DewarpedCase &c = GetParam();
    rytest::TempDir dir;
    const std::vector<MediaFrame> frames = encodeStream(
        c.stream, colourSource(kGreen, c.stream.width, c.stream.height), dir.file("green.bin"));
    ASSERT_FALSE(frames.empty());
    std::unique_ptr<rytest::TestWindow> window;
    if (c.windowWidth != 0) {
        window = std::make_unique<rytest::TestWindow>(0, 0, c.windowWidth, c.windowHeight);
        ASSERT_TRUE(window->ok());
    }
    CodecContext context;
    DrawnSurface drawn;
    ASSERT_TRUE(playBars(c.stream, frames, window ? static_cast<uint32_t>(window->id()) : 0, drawn,
                         context, c.mode));
    if (window) {
        // The middle of each view, or along the middle of the panorama.
        const int w = c.windowWidth;
        const int h = c.windowHeight;
        const std::vector<std::array<int, 2>> points =
            c.mode == RY_FISHEYE_QUAD ? std::vector<std::array<int, 2>>{{w / 4, h / 4},
                                                                        {w * 3 / 4, h / 4},
                                                                        {w / 4, h * 3 / 4},
                                                                        {w * 3 / 4, h * 3 / 4}}
                                      : std::vector<std::array<int, 2>>{
                                            {w / 4, h / 2}, {w / 2, h / 2}, {w * 3 / 4, h / 2}};
        EXPECT_TRUE(rytest::waitUntil(
            [&] { return rytest::closeTo(window->pixel(points[0][0], points[0][1]), kGreen, 8); }));
        int worst = 0;
        for (const auto &point : points) {
            const uint32_t shown = window->pixel(point[0], point[1]);
            worst = std::max(worst, channelDifference(shown, kGreen));
            std::printf("%s at %d,%d: %s\n", c.name, point[0], point[1],
                        rytest::describe(shown).c_str());
        }
        EXPECT_LE(worst, 2);
        EXPECT_EQ(RyCloseCodecObject(&context), 1);
        return;
    }
    // Headless: the surface and the snapshot of the dewarped picture, in
    // the rows well inside the lens's circle.
    const int tolerance[] = {2, 2, 4};
    const char *where[] = {"surface", "png", "jpg"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(where[k]);
        RgbImage image;
        if (k == 0) {
            std::lock_guard<std::mutex> lock(drawn.mutex);
            image = drawn.image;
        } else {
            const std::string path = dir.file(std::string("shot.") + where[k]);
            ASSERT_EQ(RySnapshot(&context, reinterpret_cast<intptr_t>(path.c_str()), 0), 0);
            ASSERT_TRUE(readImage(path, image));
        }
        ASSERT_EQ(image.width, c.stream.width * 2);
        ASSERT_EQ(image.height, c.stream.height / 2);
        int worst = 0;
        for (int y = image.height / 4; y < image.height * 3 / 4; ++y) {
            for (int x = 0; x < image.width; x += 7) {
                worst = std::max(worst, channelDifference(image.at(x, y), kGreen));
            }
        }
        EXPECT_LE(worst, tolerance[k]);
    }
    EXPECT_EQ(RyCloseCodecObject(&context), 1);
}

const ColourCase kHdUntagged{"Hd709Untagged", RY_CODER_H264, 1280, 720, "bt709", "tv", nullptr};
const ColourCase kSdUntagged{"Sd601Untagged", RY_CODER_H264, 640, 360, "bt601", "tv", nullptr};

INSTANTIATE_TEST_SUITE_P(
    Untagged, DewarpedColours,
    testing::Values(DewarpedCase{"HdPanoramaHeadless", kHdUntagged,
                                 RY_FISHEYE_PANORAMA | RY_FISHEYE_SNAPSHOT_VIEW, 0, 0},
                    DewarpedCase{"SdPanoramaHeadless", kSdUntagged,
                                 RY_FISHEYE_PANORAMA | RY_FISHEYE_SNAPSHOT_VIEW, 0, 0},
                    DewarpedCase{"HdPanoramaInWindow", kHdUntagged, RY_FISHEYE_PANORAMA, 640, 360},
                    DewarpedCase{"HdQuadInWindow", kHdUntagged, RY_FISHEYE_QUAD, 640, 360}),
    [](const testing::TestParamInfo<DewarpedCase> &param) {
        return std::string(param.param.name);
    });

// SD and HD sizes, each matrix signalled and unsignalled (then the size
// decides), both ranges, both coders.
INSTANTIATE_TEST_SUITE_P(
    TaggedAndUntagged, ColourFidelity,
    testing::Values(ColourCase{"Hd709Tagged", RY_CODER_H264, 1280, 720, "bt709", "tv", "bt709"},
                    ColourCase{"Hd709Untagged", RY_CODER_H264, 1280, 720, "bt709", "tv", nullptr},
                    ColourCase{"Hd601Tagged", RY_CODER_H264, 1280, 720, "bt601", "tv", "smpte170m"},
                    ColourCase{"Hd709FullRange", RY_CODER_H264, 1280, 720, "bt709", "pc", "bt709"},
                    ColourCase{"Sd601Untagged", RY_CODER_H264, 640, 360, "bt601", "tv", nullptr},
                    ColourCase{"Sd709Tagged", RY_CODER_H264, 640, 360, "bt709", "tv", "bt709"},
                    ColourCase{"Sd601FullRange", RY_CODER_H264, 640, 360, "bt601", "pc", "bt470bg"},
                    ColourCase{"H265Hd709Tagged", RY_CODER_H265, 1280, 720, "bt709", "tv",
                               "bt709"}),
    [](const testing::TestParamInfo<ColourCase> &param) { return std::string(param.param.name); });

}  // namespace
