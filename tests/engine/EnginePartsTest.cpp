// The engine's parts that can be checked without a thread: the pace
// clock's arithmetic, the input queue's bounds, the show rectangle, the
// scaler's surfaces and what the presenter converts for an output nobody
// sees.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "VEDAVizozuDefs.h"
#include "engine/input/FrameQueue.h"
#include "engine/output/SurfaceMemory.h"
#include "engine/present/PaceClock.h"
#include "engine/present/PictureConverter.h"
#include "engine/present/PicturePlacement.h"
#include "engine/present/Presenter.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(PaceClock, IntervalFollowsFrameRateAndSpeedStep) {
    struct Case {
        int32_t frameRate, speed;
        microseconds interval;
    };
    // The interval is one second over the frame rate, halved for each speed step up and doubled
    // for each step down: 25 fps gives 40000 us, step 4 divides that by 16 to 2500, step -4
    // multiplies it by 16 to 640000. Rates of 0 and 1000 are not taken as they stand and give the
    // 25 fps interval.
    const Case cases[] = {
        {25, 0, microseconds(40000)}, {25, 1, microseconds(20000)},   {25, -1, microseconds(80000)},
        {25, 4, microseconds(2500)},  {25, -4, microseconds(640000)}, {50, 0, microseconds(20000)},
        {0, 0, microseconds(40000)},  {1000, 0, microseconds(40000)},
    };
    for (const Case &c : cases) {
        PaceClock clock;
        clock.setFrameRate(c.frameRate);
        clock.setSpeed(c.speed);
        EXPECT_EQ(clock.interval(), c.interval) << c.frameRate << " fps, step " << c.speed;
    }
}

TEST(PaceClock, PacedModesWaitOneIntervalUnlessBehind) {
    // Every timestamp 0: paced by the frame rate.
    const auto t0 = PaceClock::Clock::now();
    // A clock with no mode set does not pace: the picture is due at the moment asked about, even 1
    // ms after the last one.
    PaceClock low;
    low.presented(t0, 0);
    EXPECT_EQ(low.due(t0 + milliseconds(1), 0, 0), t0 + milliseconds(1));  // as soon as decoded

    struct Case {
        int32_t mode;
        size_t backlog;
        bool paced;
    };
    // The backlog limits are inclusive: a queue exactly at the limit is still paced, and one frame
    // more makes the picture due at once. The buffered mode tolerates a backlog that already ends
    // pacing in the smooth mode.
    const Case cases[] = {
        {RY_PLAY_SMOOTH, 0, true},
        {RY_PLAY_SMOOTH, RY_SMOOTH_BACKLOG, true},
        {RY_PLAY_SMOOTH, RY_SMOOTH_BACKLOG + 1, false},
        {RY_PLAY_BUFFERED, RY_SMOOTH_BACKLOG + 1, true},
        {RY_PLAY_BUFFERED, RY_BUFFERED_BACKLOG + 1, false},
    };
    for (const Case &c : cases) {
        PaceClock clock;
        clock.setMode(c.mode);
        const auto now = t0 + milliseconds(1);
        EXPECT_EQ(clock.due(now, c.backlog, 0), now) << "the first picture is never held";
        clock.presented(t0, 0);
        // No frame rate was set, so the 40 ms come from the clock's default of 25 fps; the equal
        // timestamps give no step to use instead.
        EXPECT_EQ(clock.due(now, c.backlog, 0), c.paced ? t0 + milliseconds(40) : now)
            << c.mode << " " << c.backlog;
    }

    // After a stall the next picture is due at once, the one after it one
    // interval later: no burst.
    PaceClock clock;
    clock.setMode(RY_PLAY_SMOOTH);
    clock.presented(t0, 0);
    const auto late = t0 + milliseconds(1000);
    const auto due = clock.due(late, 0, 0);
    // The due time trails the present by at most one interval. With t0 as 0, the plain sum would
    // be 40 ms, but at 1000 ms the answer is 960. Presenting at 960 makes the next picture due at
    // 1000, and the one after that at 1040, so the lost second is not made up.
    EXPECT_EQ(due, late - milliseconds(40));
    clock.presented(due, 0);
    EXPECT_EQ(clock.due(late, 0, 0), late);
    clock.presented(late, 0);
    EXPECT_EQ(clock.due(late, 0, 0), late + milliseconds(40));
    // A restart forgets the last picture, so the next one counts as a first picture and is not
    // held.
    clock.restart();
    EXPECT_EQ(clock.due(late, 0, 0), late);
}

// Past the mode's bound a backlog is presented at once until nothing waits
// behind a picture, not only down to the bound; then the pace holds again.
TEST(PaceClock, CatchesUpAWholeBacklog) {
    for (const int32_t mode : {RY_PLAY_SMOOTH, RY_PLAY_BUFFERED}) {
        const size_t bound = mode == RY_PLAY_SMOOTH ? RY_SMOOTH_BACKLOG : RY_BUFFERED_BACKLOG;
        const auto t0 = PaceClock::Clock::now();
        PaceClock clock;
        clock.setMode(mode);
        clock.presented(t0, 0, bound);
        EXPECT_EQ(clock.due(t0, bound, 40), t0 + milliseconds(40)) << "within the bound: paced";
        clock.presented(t0, 0, bound + 1);
        for (size_t backlog = bound; backlog > 0; --backlog) {
            ASSERT_EQ(clock.due(t0, backlog, 40), t0) << mode << " backlog " << backlog;
            clock.presented(t0, 0, backlog);
        }
        EXPECT_EQ(clock.due(t0, 0, 40), t0 + milliseconds(40));
        clock.presented(t0, 0, 0);
        EXPECT_FALSE(clock.catchingUp());
        EXPECT_EQ(clock.due(t0, 3, 40), t0 + milliseconds(40)) << "caught up: paced again";
    }
}

// A 29.97 fps camera declares 30 and stamps its pictures in milliseconds
// (33 or 34 apart). Presented when due, the pictures keep to the stamps
// over ten minutes; the declared rate would be 600 ms ahead by then.
TEST(PaceClock, PacesByTimestampsWithoutDrift) {
    for (const int32_t mode : {RY_PLAY_SMOOTH, RY_PLAY_BUFFERED}) {
        PaceClock clock;
        clock.setMode(mode);
        clock.setFrameRate(30);
        const auto t0 = PaceClock::Clock::now();
        auto now = t0;
        // Whole milliseconds, rounded down: 0, 33, 66, 100, 133 and so on, which is 1001 / 30 ms
        // on average.
        const auto stamp = [](int64_t i) { return static_cast<uint32_t>(i * 1001 / 30); };
        constexpr int64_t kPictures = 30 * 600;
        int64_t worstMicros = 0;
        for (int64_t i = 0; i < kPictures; ++i) {
            // Each due time is fed back as the present, as if every picture were shown exactly on
            // time. Any error in a single step would therefore add up over the 18000 pictures, and
            // the test accepts none, not even a microsecond.
            now = clock.due(now, 0, stamp(i));
            clock.presented(now, stamp(i));
            const auto shown = std::chrono::duration_cast<microseconds>(now - t0).count();
            worstMicros = std::max(worstMicros, std::abs(shown - int64_t{stamp(i)} * 1000));
        }
        EXPECT_EQ(worstMicros, 0) << "mode " << mode;
    }
}

TEST(PaceClock, FallsBackToTheFrameRateWhereTimestampsSayNothing) {
    struct Case {
        const char *what;
        uint32_t last, next;
        int32_t frameRate, speed;
        microseconds step;
    };
    // A step between timestamps counts only when it is positive and not too long; otherwise one
    // frame interval is used. At 25 fps 1001 ms is already too long, while at 1 fps a step of 1000
    // ms is still followed and 4001 ms is not. The difference is taken in 32 bits, so 0x10 -
    // 0xfffffff0 gives 32 ms across the wrap-around. Speed scales the step too: 40 ms becomes 20
    // at step 1.
    const Case cases[] = {
        {"a step forward", 1000, 1040, 25, 0, microseconds(40000)},
        {"slower than declared", 1000, 1080, 25, 0, microseconds(80000)},
        {"at double speed", 1000, 1040, 25, 1, microseconds(20000)},
        {"a 1 fps camera", 5000, 6000, 1, 0, microseconds(1000000)},
        {"across the wrap-around", 0xfffffff0u, 0x10u, 25, 0, microseconds(32000)},
        {"missing (all zero)", 0, 0, 30, 0, microseconds(33333)},
        {"a repeat", 1000, 1000, 25, 0, microseconds(40000)},
        {"a step back", 1000, 960, 25, 0, microseconds(40000)},
        {"a jump forward", 1000, 61000, 25, 0, microseconds(40000)},
        {"just beyond one second", 1000, 2001, 25, 0, microseconds(40000)},
        {"a 1 fps camera's jump", 5000, 9001, 1, 0, microseconds(1000000)},
    };
    const auto t0 = PaceClock::Clock::now();
    for (const Case &c : cases) {
        PaceClock clock;
        clock.setMode(RY_PLAY_BUFFERED);
        clock.setFrameRate(c.frameRate);
        clock.setSpeed(c.speed);
        clock.presented(t0, c.last);
        EXPECT_EQ(clock.due(t0, 0, c.next), t0 + c.step) << c.what;
    }

    // After a jump the pace goes on by the timestamps.
    PaceClock clock;
    clock.setMode(RY_PLAY_SMOOTH);
    clock.presented(t0, 1000);
    // The jump of 89 seconds is replaced by one frame interval, but presented() still stores 90000
    // as the new base, so the following stamp, 90050, gives a usable step of 50 ms.
    const auto afterJump = clock.due(t0, 0, 90000);
    clock.presented(afterJump, 90000);
    EXPECT_EQ(clock.due(t0, 0, 90050), afterJump + milliseconds(50));
}

EncodedFrame frameOf(size_t bytes, bool key = false) {
    EncodedFrame frame;
    frame.keyFrame = key;
    frame.data.assign(bytes, 0x5a);
    return frame;
}

TEST(FrameQueue, RefusesWhatExceedsEitherBoundAndKeepsTheFrame) {
    FrameQueue byCount(3, 1000);
    for (int i = 0; i < 3; ++i) {
        EncodedFrame frame = frameOf(10);
        ASSERT_TRUE(byCount.push(frame));
    }
    EncodedFrame extra = frameOf(10);
    EXPECT_FALSE(byCount.push(extra));
    // A refused push must leave the frame with its caller, data included, so that it can be
    // offered again.
    EXPECT_EQ(extra.data.size(), 10u);
    EXPECT_EQ(byCount.frames(), 3u);

    // The second bound is the total of data bytes, and it may be reached exactly: 20 + 6 = 26 is
    // refused, 20 + 5 = 25 fits. Popping the first frame gives its 20 bytes back.
    FrameQueue byBytes(100, 25);
    EncodedFrame first = frameOf(20);
    EncodedFrame second = frameOf(6);
    EXPECT_TRUE(byBytes.push(first));
    EXPECT_FALSE(byBytes.push(second));
    EncodedFrame fits = frameOf(5);
    EXPECT_TRUE(byBytes.push(fits));
    EXPECT_EQ(byBytes.bytes(), 25u);
    EncodedFrame out;
    ASSERT_TRUE(byBytes.pop(out));
    EXPECT_EQ(out.data.size(), 20u);
    EXPECT_EQ(byBytes.bytes(), 5u);
}

TEST(FrameQueue, DroppingFramesKeepsFlushMarkersInOrder) {
    FrameQueue queue(10, 1000);
    EncodedFrame a = frameOf(10, true);
    ASSERT_TRUE(queue.push(a));
    // The queued frame is discarded and a flush marker takes its place. The marker counts as one
    // frame but holds no bytes.
    queue.clearWithFlush();
    EXPECT_EQ(queue.frames(), 1u);
    EXPECT_TRUE(queue.frontIsFlush());
    EncodedFrame b = frameOf(10);
    EncodedFrame c = frameOf(10);
    ASSERT_TRUE(queue.push(b));
    ASSERT_TRUE(queue.push(c));
    // Only the pictures b and c go. The marker has to stay, or the consumer would never learn of
    // the flush.
    queue.dropFrames();
    EXPECT_EQ(queue.frames(), 1u);
    EXPECT_EQ(queue.bytes(), 0u);
    EncodedFrame out;
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.kind, EncodedFrame::Kind::Flush);
    EXPECT_FALSE(queue.pop(out));
}

TEST(ShowRect, ClippedToThePictureOnTheChromaGrid) {
    struct Case {
        // Both rectangles hold edges, not sizes: {16, 8, 176, 128} is 160 wide and 120 high.
        PixelRect rect, part;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 320, 240}},              // all zero: whole
        {{16, 8, 176, 128}, {16, 8, 176, 128}},        // inside
        {{17, 9, 176, 128}, {16, 8, 176, 128}},        // odd corner moves to even
        {{300, 200, 400, 300}, {300, 200, 320, 240}},  // clipped
        {{400, 300, 500, 400}, {0, 0, 320, 240}},      // wholly outside: whole
        {{0, 0, 1, 1}, {0, 0, 320, 240}},              // too small to show: whole
    };
    for (const Case &c : cases) {
        // The corner is rounded down to even, 17 to 16 and 9 to 8, and the far edges are cut to
        // 320 and 240. If too little remains, the whole picture is used, so the result is never
        // empty.
        const PixelRect part = clipToPicture(c.rect, 320, 240);
        EXPECT_EQ(part.left, c.part.left);
        EXPECT_EQ(part.top, c.part.top);
        EXPECT_EQ(part.right, c.part.right);
        EXPECT_EQ(part.bottom, c.part.bottom);
    }
}

TEST(PicturePlacement, KeepsTheDisplayedShapeCentredUnlessStretched) {
    struct Case {
        const char *what;
        int32_t width, height, sampleWidth, sampleHeight, surfaceWidth, surfaceHeight;
        bool stretch;
        PixelRect placed;
    };
    // The sample shape first widens or narrows the picture: 720 * 64 / 45 = 1024. The result is
    // then fitted and centred: 1920 x 1080 in 1280 x 1024 becomes 720 high, leaving (1024 - 720) /
    // 2 = 152 above. An odd remainder rounds down, (501 - 356) / 2 = 72. A sample shape of 0:1
    // counts as square, and the sliver, 0.05 rows high by calculation, still gets one row.
    const Case cases[] = {
        {"same shape", 320, 240, 1, 1, 640, 480, false, {0, 0, 640, 480}},
        {"bars beside", 320, 240, 1, 1, 640, 240, false, {160, 0, 480, 240}},
        {"bars above and below", 1920, 1080, 1, 1, 1280, 1024, false, {0, 152, 1280, 872}},
        {"odd remainder", 1920, 1080, 1, 1, 501, 200, false, {72, 0, 428, 200}},
        {"unset sample shape", 320, 240, 0, 1, 640, 240, false, {160, 0, 480, 240}},
        {"wide pixels (PAL 16:9)", 720, 576, 64, 45, 1024, 576, false, {0, 0, 1024, 576}},
        {"tall pixels", 100, 100, 1, 2, 200, 200, false, {50, 0, 150, 200}},
        {"stretched", 320, 240, 1, 1, 640, 240, true, {0, 0, 640, 240}},
        {"a sliver", 4000, 2, 1, 1, 100, 100, false, {0, 49, 100, 50}},
    };
    for (const Case &c : cases) {
        const PixelRect p = placePicture(c.width, c.height, c.sampleWidth, c.sampleHeight,
                                         c.surfaceWidth, c.surfaceHeight, c.stretch);
        EXPECT_EQ(p.left, c.placed.left) << c.what;
        EXPECT_EQ(p.top, c.placed.top) << c.what;
        EXPECT_EQ(p.right, c.placed.right) << c.what;
        EXPECT_EQ(p.bottom, c.placed.bottom) << c.what;
    }
}

// surfaceBytes of memory laid out as SurfaceMemory lays it out, ending at
// an inaccessible page: a store past it faults in any build.
class GuardedSurface {
public:
    GuardedSurface(int32_t width, int32_t height) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = surfaceBytes(width, height);
        span_ = (bytes + page - 1) / page * page + page;
        void *base =
            mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            return;
        }
        base_ = static_cast<uint8_t *>(base);
        if (mprotect(base_ + span_ - page, page, PROT_NONE) != 0) {
            return;
        }
        surface = Surface{base_ + span_ - page - bytes, width, height, surfaceStride(width)};
    }
    ~GuardedSurface() {
        if (base_ != nullptr) {
            munmap(base_, span_);
        }
    }
    GuardedSurface(const GuardedSurface &) = delete;
    GuardedSurface &operator=(const GuardedSurface &) = delete;

    Surface surface;

private:
    uint8_t *base_ = nullptr;
    size_t span_ = 0;
};

TEST(SurfaceMemory, RowsAlignedAndPaddedForTheScaler) {
    SurfaceMemory memory;
    for (const int32_t width : {1, 15, 16, 17, 300, 1366}) {
        const Surface surface = memory.take(width, 3);
        ASSERT_NE(surface.pixels, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(surface.pixels) % 64, 0u) << width;
        EXPECT_EQ(surface.stride % 64, 0) << width;
        EXPECT_GE(surface.stride, (width + 15) / 16 * 16 * 4) << width;
    }
    EXPECT_EQ(memory.take(0, 10).pixels, nullptr);
    EXPECT_EQ(memory.take(10, -1).pixels, nullptr);
    EXPECT_EQ(memory.take(0x7fffffff, 1).pixels, nullptr);  // no stride that wide
}

// libswscale's vector loops store whole blocks of pixels: whatever the
// part and the target's size, at the picture's size or scaled, they stay
// inside the memory a surface of that size is given.
TEST(SurfaceMemory, ScalerStoresStayInsideTheSurface) {
    struct Case {
        AVPixelFormat format;
        PixelRect part;
        int32_t width, height;  // the target
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, {0, 0, 300, 200}, 300, 200},
        {AV_PIX_FMT_YUV420P, {0, 0, 302, 201}, 302, 201},
        {AV_PIX_FMT_YUV420P, {6, 4, 297, 239}, 291, 235},
        {AV_PIX_FMT_YUV420P, {100, 100, 102, 102}, 2, 2},
        {AV_PIX_FMT_YUV420P, {0, 0, 320, 240}, 320, 240},
        {AV_PIX_FMT_YUV420P, {0, 0, 320, 240}, 1, 1},
        {AV_PIX_FMT_YUV420P, {0, 0, 320, 240}, 17, 3},
        {AV_PIX_FMT_YUV420P, {16, 8, 176, 128}, 301, 199},
        {AV_PIX_FMT_YUV420P, {0, 0, 320, 240}, 1366, 767},
        {AV_PIX_FMT_YUVJ420P, {0, 0, 300, 200}, 300, 200},
        {AV_PIX_FMT_YUV422P, {2, 0, 320, 240}, 318, 240},
        {AV_PIX_FMT_YUV444P, {0, 0, 299, 199}, 299, 199},
        {AV_PIX_FMT_YUV420P10LE, {0, 0, 300, 200}, 300, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + ": " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        AVFrame *picture = av_frame_alloc();
        ASSERT_NE(picture, nullptr);
        picture->format = c.format;
        picture->width = 320;
        picture->height = 240;
        ASSERT_GE(av_frame_get_buffer(picture, 0), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows =
                plane == 0 || c.format == AV_PIX_FMT_YUV422P || c.format == AV_PIX_FMT_YUV444P
                    ? 240
                    : 120;
            std::memset(picture->data[plane], 0x40 + plane * 0x20,
                        static_cast<size_t>(picture->linesize[plane]) * rows);
        }
        GuardedSurface target(c.width, c.height);
        ASSERT_NE(target.surface.pixels, nullptr);
        PictureConverter converter;
        EXPECT_TRUE(converter.toSurface(picture, c.part, target.surface));
        av_frame_free(&picture);
    }
}

// A 4:2:0 picture whose planes hold value(plane, x / k, y / k) in every k x k
// block of samples.
AVFrame *blockPicture(int32_t width, int32_t height, int k, uint8_t (*value)(int, int, int)) {
    AVFrame *picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    picture->colorspace = AVCOL_SPC_BT709;  // not left to the size, which differs
    if (av_frame_get_buffer(picture, 64) != 0) {
        av_frame_free(&picture);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? width : (width + 1) / 2;
        const int h = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                picture->data[plane][y * picture->linesize[plane] + x] = value(plane, x / k, y / k);
            }
        }
    }
    return picture;
}

// The BGR0 pixels of `picture` shown whole at width x height, without the
// rows' padding (empty when the conversion failed). Rows are 64-byte
// aligned with room behind the last: the scaler's vector stores may reach
// past a row's end.
std::vector<uint8_t> shownAt(const AVFrame *picture, int32_t width, int32_t height) {
    const int32_t stride = (width * 4 + 63) & ~63;
    std::vector<uint8_t> padded(static_cast<size_t>(stride) * height + 64);
    PictureConverter converter;
    if (!converter.toRgb(picture, PixelRect{0, 0, picture->width, picture->height},
                         RgbTarget{padded.data(), width, height, stride, AV_PIX_FMT_BGR0})) {
        return {};
    }
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * 4 * height);
    for (int32_t y = 0; y < height; ++y) {
        const auto row = padded.begin() + static_cast<ptrdiff_t>(y) * stride;
        pixels.insert(pixels.end(), row, row + width * 4);
    }
    return pixels;
}

// Shown at a whole fraction of its size, a picture is reduced by boxes of
// whole pixels: a picture of k x k blocks of one value each shows exactly as
// the picture of one pixel per block converted at its own size, rows whose
// width is no multiple of the vector width included.
TEST(PictureConverter, ReducesByWholePixelBoxes) {
    const auto value = [](int plane, int x, int y) {
        return static_cast<uint8_t>(plane == 0 ? 16 + (x * 7 + y * 13) % 220
                                               : 64 + (x * 5 + y * 3 + plane * 40) % 128);
    };
    struct Case {
        int32_t width, height;
        int k;
    };
    for (const Case c :
         {Case{1000, 600, 4}, Case{1000, 600, 2}, Case{1536, 864, 8}, Case{996, 600, 3}}) {
        const int32_t width = c.width / c.k;
        const int32_t height = c.height / c.k;
        // Luma blocks of k, chroma blocks of k too (the chroma planes are
        // reduced by the same factor).
        AVFrame *large = blockPicture(c.width, c.height, c.k, value);
        AVFrame *small = blockPicture(width, height, 1, value);
        ASSERT_NE(large, nullptr);
        ASSERT_NE(small, nullptr);
        const std::vector<uint8_t> reduced = shownAt(large, width, height);
        ASSERT_FALSE(reduced.empty());
        EXPECT_EQ(reduced, shownAt(small, width, height))
            << c.width << "x" << c.height << " by " << c.k;
        av_frame_free(&large);
        av_frame_free(&small);
    }
}

// Boxes of differing samples: each reduced sample is the rounded mean of its
// box, in the vector middle of a row as in its last few samples, for boxes
// as wide as tall and not.
TEST(PictureConverter, BoxMeansOfDifferingSamples) {
    const auto noise = [](int plane, int x, int y) {
        const auto h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                       static_cast<uint32_t>(plane) * 83492791u;
        return static_cast<uint8_t>(16 + (h * 2654435761u >> 24) % 220);
    };
    struct Box {
        int kx, ky;
    };
    for (const Box box : {Box{2, 2}, Box{4, 4}, Box{4, 2}, Box{2, 4}}) {
        const int kx = box.kx;
        const int ky = box.ky;
        const int32_t width = 1000 / kx;
        const int32_t height = 600 / ky;
        AVFrame *large = blockPicture(1000, 600, 1, noise);
        AVFrame *small = blockPicture(width, height, 1, noise);
        ASSERT_NE(large, nullptr);
        ASSERT_NE(small, nullptr);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? width : (width + 1) / 2;
            const int h = plane == 0 ? height : (height + 1) / 2;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    int sum = 0;
                    for (int j = 0; j < ky; ++j) {
                        for (int i = 0; i < kx; ++i) {
                            sum += large->data[plane]
                                              [(y * ky + j) * large->linesize[plane] + x * kx + i];
                        }
                    }
                    small->data[plane][y * small->linesize[plane] + x] =
                        static_cast<uint8_t>((sum + kx * ky / 2) / (kx * ky));
                }
            }
        }
        const std::vector<uint8_t> reduced = shownAt(large, width, height);
        ASSERT_FALSE(reduced.empty());
        EXPECT_EQ(reduced, shownAt(small, width, height)) << "by " << kx << "x" << ky;
        av_frame_free(&large);
        av_frame_free(&small);
    }
}

// A window output that counts the surfaces asked of it.
class CountingOutput final : public VideoOutput {
public:
    bool shown = true;
    int frames = 0;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64 * 48 * 4);

    bool showsPictures() const override { return true; }
    bool visible() override { return shown; }
    void targetSize(int32_t, int32_t, int32_t &width, int32_t &height) override {
        width = 64;
        height = 48;
    }
    Surface beginFrame(int32_t width, int32_t height) override {
        ++frames;
        return Surface{pixels.data(), width, height, width * 4};
    }
    int32_t endFrame() override { return 0; }
    bool pollEvents() override { return false; }
};

// An unmapped or covered window gets no conversion; a draw callback still
// gets its picture.
TEST(Presenter, ConvertsNothingForAWindowNobodySees) {
    AVFrame *picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 128;
    picture->height = 96;
    ASSERT_EQ(av_frame_get_buffer(picture, 64), 0);
    for (int i = 0; i < 3; ++i) {
        std::fill_n(picture->data[i], picture->linesize[i] * (i == 0 ? 96 : 48), 128);
    }
    PortBridges bridges;
    Presenter presenter(1, bridges);
    auto owned = std::make_unique<CountingOutput>();
    CountingOutput &output = *owned;
    presenter.setOutput(std::move(owned));
    const PixelRect whole{0, 0, 128, 96};

    presenter.show(picture, whole, false);
    EXPECT_EQ(output.frames, 1);
    output.shown = false;
    presenter.show(picture, whole, false);
    EXPECT_EQ(output.frames, 1) << "converted for a window nobody sees";

    int draws = 0;
    bridges.draw.store([](intptr_t, intptr_t, void *user) { ++*static_cast<int *>(user); }, &draws);
    presenter.show(picture, whole, false);
    EXPECT_EQ(output.frames, 2);
    EXPECT_EQ(draws, 1);
    av_frame_free(&picture);
}

}  // namespace
}  // namespace viz
