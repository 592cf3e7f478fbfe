// The pictures of record files: the shared real streams played as files
// against their published per-picture MD5s, and snapshots from a file
// against a plain decode of the picture they name.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "CraftedKeyFrame.h"
#include "RYDisplay.h"
#include "ReferenceDecode.h"
#include "TestMedia.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"
#include "support/PackedPicture.h"

#ifndef RY_SHARED_MEDIA_DIR
// Used when the build defines no directory of its own. A stream that is absent there skips its
// test instead of failing it.
#define RY_SHARED_MEDIA_DIR "/work/shared/media"
#endif

namespace rytest {
namespace {

// NV12 MD5 and timestamp of every picture of the decode callback.
class Pictures {
public:
    // The first argument is the picture's address as an integer. The hash is made before the lock
    // is taken, so the mutex is held only for the two pushes that keep hash and timestamp at the
    // same index.
    static void onDecode(intptr_t address, intptr_t, intptr_t, intptr_t, intptr_t,
                         intptr_t timestamp, const void *, void *user) {
        auto *self = static_cast<Pictures *>(user);
        const std::string hash = nv12Hash(reinterpret_cast<const void *>(address));
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->hashes_.push_back(hash);
        self->stamps_.push_back(static_cast<uint32_t>(timestamp));
    }
    static void onMessage(intptr_t, int32_t code, intptr_t, void *user) {
        auto *self = static_cast<Pictures *>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        // Once set it stays set: a message that follows the end does not clear it.
        self->ended_ = self->ended_ || code == RY_MSG_FILE_END;
        self->changed_.notify_all();
    }
    // The flag is tested under the lock before any waiting, so an end reported earlier is not
    // missed. Returns false when 30 s pass without one.
    bool waitEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; });
    }
    std::vector<std::string> hashes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hashes_;
    }
    std::vector<uint32_t> stamps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stamps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> hashes_;
    std::vector<uint32_t> stamps_;
    bool ended_ = false;
};

struct SharedFile {
    const char *name;
    int frameRate;  // of the stream's timing information, in whole pictures per second
};

class SharedFiles : public ::testing::TestWithParam<SharedFile> {};

TEST_P(SharedFiles, PlayedAsRecordFilesTheyGiveThePublishedPictures) {
    const std::string path = std::string(RY_SHARED_MEDIA_DIR) + "/" + GetParam().name;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    // One MD5 per picture, in the order the callback is expected to deliver them. An empty list
    // stops the test, since it would match a player that shows nothing.
    const std::vector<std::string> expected = readLines(path + ".md5");
    ASSERT_FALSE(expected.empty());

    uint32_t port = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &port), RY_OK);
    Pictures pictures;
    // Both callbacks are set before the play starts, so neither the first picture nor an early end
    // message can slip by.
    ASSERT_EQ(RY_SetDecodeCallBack(port, &Pictures::onDecode, &pictures), RY_OK);
    ASSERT_EQ(RY_SetMSGCallBack(port, &Pictures::onMessage, &pictures), RY_OK);
    // The fastest step keeps the run short. The full list is still compared, so a picture dropped
    // for the sake of speed fails the test.
    ASSERT_EQ(RY_SetSpeed(port, RY_SPEED_MAX), RY_OK);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_SMOOTH), RY_OK);
    // EXPECT, not ASSERT: after a timeout the file must still be closed before pictures, whose
    // address the callbacks hold, goes out of scope.
    EXPECT_TRUE(pictures.waitEnd());
    ASSERT_EQ(RY_CloseRecFile(port), RY_OK);
    EXPECT_EQ(pictures.hashes(), expected);
    // Raw files carry no timestamps: pictures are counted at the stream's rate.
    std::vector<uint32_t> counted;
    // Multiplied before dividing, so the rounding does not add up: at 30 pictures a second the
    // stamps are 0, 33, 66, 100, where adding a rounded 33 each time would give 99.
    for (size_t i = 0; i < expected.size(); ++i)
        counted.push_back(
            static_cast<uint32_t>(i * 1000 / static_cast<size_t>(GetParam().frameRate)));
    EXPECT_EQ(pictures.stamps(), counted);
}

INSTANTIATE_TEST_SUITE_P(Files, SharedFiles,
                         ::testing::Values(SharedFile{"test-25fps.h264", 25},
                                           SharedFile{"64x64-I-P-B-P.h264", 30},
                                           SharedFile{"test-25fps.h265", 25},
                                           SharedFile{"bear.h265", 30}),
                         [](const auto &param) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "test-25fps.h264" becomes "test_25fps_h264".
                             for (const char *c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

SnapshotRequest request(const std::string &source, const std::string &image, uint32_t offset,
                        uint32_t width, uint32_t height, uint32_t coder) {
    SnapshotRequest r;
    // Clearing the whole request also supplies the terminators: the copies below stop one byte
    // short of each path field, so a longer path is cut but still ends in zero.
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.sourcePath, source.c_str(), sizeof r.sourcePath - 1);
    std::strncpy(r.imagePath, image.c_str(), sizeof r.imagePath - 1);
    // The field names do not follow the order of use: 2052 takes the offset, 2056 the width and
    // 2048 the height. Swapping the last two would compile and turn the size round.
    r.word2052 = offset;  // the player's first word
    r.word2056 = width;
    r.word2048 = height;
    r.videoCoder = coder;
    return r;
}

struct ShotCase {
    const char *name;
    MediaSpec file;
    bool secondCall;  // RY_SnapshotFromFile2 with the file's coder, else RySnapshotFromFile
    uint32_t coderWord;
    uint32_t offset;
    const char *image;
    double bound;  // mean difference per byte: PNG and BMP only rounding, JPEG its loss
};

// Raw streams are the one container for which the last argument is false.
MediaSpec shotFile(int coder, Container container, int bframes) {
    return recordFileSpec(coder, container, bframes, container != Container::Raw);
}

class Snapshots : public ::testing::TestWithParam<ShotCase> {};

TEST_P(Snapshots, TheImageIsThePictureAtTheOffset) {
    const ShotCase &shot = GetParam();
    TempDir dir;
    // The suffix is taken from the spec, so the file's name agrees with the container written into
    // it.
    const std::string source = dir.file(std::string("src") + suffixOf(shot.file));
    encodeStream(shot.file, source);
    const std::string image = dir.file(shot.image);
    int32_t status;
    if (shot.secondCall) {
        status =
            RY_SnapshotFromFile2(source.c_str(), shot.file.coder, image.c_str(), shot.offset, 0, 0);
    } else {
        // The coder word comes from the case and not from the file, so the cases can also leave it
        // zero and have the picture found without it.
        const SnapshotRequest r = request(source, image, shot.offset, 0, 0, shot.coderWord);
        status = RySnapshotFromFile(0, &r);
    }
    ASSERT_EQ(status, RY_OK);
    // The reference is decoded from the same encoded file, so the encoder's loss is on both sides
    // and the bound has to cover only the colour conversion and the image format.
    const RgbPicture expected = plainDecodePicture(source, shot.offset);
    const RgbPicture got = readImage(image);
    // The sizes are asserted first, because a mean difference per byte only makes sense between
    // pictures of equal size.
    ASSERT_EQ(got.width, shot.file.width);
    ASSERT_EQ(got.height, shot.file.height);
    EXPECT_LT(meanDifference(got, expected), shot.bound);
    // Not the neighbouring picture: the test pattern moves between pictures.
    const RgbPicture next = plainDecodePicture(source, shot.offset + 41);
    // The bound alone might let a neighbour through when little moves. The image must also be
    // closer to its own picture than to the next.
    EXPECT_GT(meanDifference(got, next), meanDifference(got, expected));
}

// The offsets are multiples of 40 ms, the exact start of a picture, and the bounds follow the
// image format: 1.5 for PNG and BMP, 6.0 for JPEG. "a.JPG" checks that the format is recognised in
// capitals too.
INSTANTIATE_TEST_SUITE_P(
    Files, Snapshots,
    ::testing::Values(ShotCase{"H264Mp4First", shotFile(RY_CODER_H264, Container::Mp4, 2), false,
                               RY_CODER_H264, 0, "a.png", 1.5},
                      ShotCase{"H264MkvMiddle", shotFile(RY_CODER_H264, Container::Mkv, 2), false,
                               0, 520, "a.jpg", 6.0},
                      ShotCase{"H264RawSecondCall", shotFile(RY_CODER_H264, Container::Raw, 2),
                               true, 0, 360, "a.bmp", 1.5},
                      ShotCase{"H265TsFirstCall", shotFile(RY_CODER_H265, Container::Ts, 2), false,
                               0, 400, "a.png", 1.5},
                      ShotCase{"H265Mp4SelectsSecondCall",
                               shotFile(RY_CODER_H265, Container::Mp4, 0), false, RY_CODER_H265,
                               1000, "a.JPG", 6.0},
                      ShotCase{"H265RawSecondCall", shotFile(RY_CODER_H265, Container::Raw, 3),
                               true, 0, 80, "a.png", 1.5}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(SnapshotFromFile, WidthAndHeightScaleThePicture) {
    TempDir dir;
    const MediaSpec spec = shotFile(RY_CODER_H264, Container::Mp4, 0);
    const std::string source = dir.file("s.mp4");
    encodeStream(spec, source);
    struct Size {
        uint32_t width, height;
        int wantWidth, wantHeight;
    };
    // A side of 0 is worked out from the other at the picture's 4:3 shape: 160 wide gives 120
    // high, 60 high gives 80 wide. With both given they are taken as they are, so 100x50 stretches
    // the picture.
    for (const Size &size : {Size{160, 0, 160, 120}, Size{0, 60, 80, 60}, Size{100, 50, 100, 50}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // The same name on each pass, so the later snapshots also have to replace an image that
        // already exists.
        const std::string image = dir.file("scaled.png");
        ASSERT_EQ(RY_SnapshotFromFile(source.c_str(), image.c_str(), 200, size.width, size.height),
                  RY_OK);
        int width = 0, height = 0;
        ASSERT_TRUE(decodedSize(image, width, height));
        EXPECT_EQ(width, size.wantWidth);
        EXPECT_EQ(height, size.wantHeight);
    }
}

// The mean of each colour channel, red, green, blue.
std::array<double, 3> channelMeans(const RgbPicture &picture) {
    std::array<double, 3> sums{};
    // Three bytes a pixel; the i + 2 bound ignores an incomplete last pixel instead of reading
    // past the end.
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            sums[c] += picture.rgb[i + c];
        }
    }
    // The divisor is the pixel count, not the byte count, as each sum takes one byte per pixel.
    // The picture must not be empty, or the means are 0/0.
    const double pixels = static_cast<double>(picture.rgb.size() / 3);
    for (double &sum : sums) {
        sum /= pixels;
    }
    return sums;
}

// An untagged HD file's picture is read as HD (BT.709) at any asked size: a
// smaller snapshot has the colours of the full-size one.
TEST(SnapshotFromFile, ScaledPictureKeepsTheColoursOfItsStream) {
    TempDir dir;
    MediaSpec spec = shotFile(RY_CODER_H264, Container::Mp4, 0);
    spec.width = 1280;
    spec.height = 720;
    // A few pictures without sound keep the encode short; the snapshots only need the one at
    // offset 0.
    spec.frames = 5;
    spec.audio = false;
    const std::string source = dir.file("hd.mp4");
    encodeStream(spec, source);
    const std::string full = dir.file("full.png");
    const std::string small = dir.file("small.png");
    ASSERT_EQ(RY_SnapshotFromFile(source.c_str(), full.c_str(), 0, 0, 0), RY_OK);
    // Half of each side keeps the shape, so nothing but the scaling differs. The result is below
    // HD size, where a converter that chose its matrix by the output size would turn to BT.601 and
    // shift the colours.
    ASSERT_EQ(RY_SnapshotFromFile(source.c_str(), small.c_str(), 0, 640, 360), RY_OK);
    // Means are compared because the two images have different sizes and cannot be matched pixel
    // by pixel.
    const std::array<double, 3> fullMeans = channelMeans(readImage(full));
    const std::array<double, 3> smallMeans = channelMeans(readImage(small));
    for (size_t c = 0; c < 3; ++c) {
        // One step of 255 is left for rounding and for the scaler's filter.
        EXPECT_NEAR(smallMeans[c], fullMeans[c], 1.0) << "channel " << c;
    }
}

TEST(SnapshotFromFile, BadRequestsGetTheirStatusAndLeaveNothingBehind) {
    TempDir dir;
    const std::string h264 = dir.file("s.mp4");
    encodeStream(shotFile(RY_CODER_H264, Container::Mp4, 0), h264);  // 30 pictures, 1.2 s
    const std::string image = dir.file("out.png");
    // Kept apart from dir, whose listing below must hold the one source file and nothing else.
    TempDir other;
    const std::string huge = other.file("huge.h265");
    // A single crafted key frame that announces 16384x8192, so the size bound is reached without
    // encoding such a picture.
    writeFile(huge, {craftedKeyFrame({RY_CODER_H265, 16384, 8192})});
    struct Bad {
        const char *what;
        int32_t coder;  // 0: RY_SnapshotFromFile
        std::string source, image;
        uint32_t offset, width;
        int32_t status;
    };
    // Thirty pictures of 40 ms end at 1200 ms: the last begins at 1160, so 1200 is the first
    // offset with no picture. The source that is no media is the directory itself.
    const Bad cases[] = {
        {"offset past the end", 0, h264, image, 1200, 0, RY_E_FILE_OFFSET},
        {"wrong coder", RY_CODER_H265, h264, image, 0, 0, RY_E_FILE_CODER},
        {"unknown coder", 7, h264, image, 0, 0, RY_E_BAD_ARGUMENT},
        {"unwritable image", 0, h264, dir.file("no/such/dir/out.png"), 0, 0, RY_E_IO},
        {"unknown image format", 0, h264, dir.file("out.gif"), 0, 0, RY_E_IMAGE_FORMAT},
        {"missing source", RY_CODER_H264, dir.file("gone.mp4"), image, 0, 0, RY_E_FILE_NOT_FOUND},
        {"source that is no media", 0, dir.path(), image, 0, 0, RY_E_FILE_NOT_MEDIA},
        {"width too large", 0, h264, image, 0, RY_SNAPSHOT_MAX_SIDE + 1, RY_E_BAD_ARGUMENT},
        {"picture beyond the size bound", RY_CODER_H265, huge, image, 0, 0, RY_E_PICTURE_TOO_LARGE},
    };
    for (const Bad &bad : cases) {
        SCOPED_TRACE(bad.what);
        const int32_t status =
            bad.coder == 0 ? RY_SnapshotFromFile(bad.source.c_str(), bad.image.c_str(), bad.offset,
                                                 bad.width, 0)
                           : RY_SnapshotFromFile2(bad.source.c_str(), bad.coder, bad.image.c_str(),
                                                  bad.offset, bad.width, 0);
        EXPECT_EQ(status, bad.status);
        std::vector<std::string> left;
        // Listed after each case, so a leftover such as a half-written image is pinned to the
        // request that made it.
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"s.mp4"});
    }
    // The engine's calls name a null path as a bad argument, while the display library's call
    // answers a null request with a plain -1.
    EXPECT_EQ(RY_SnapshotFromFile(nullptr, image.c_str(), 0, 0, 0), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_SnapshotFromFile2(h264.c_str(), RY_CODER_H264, nullptr, 0, 0, 0),
              RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RySnapshotFromFile(0, nullptr), -1);
}

// A file cut short answers a snapshot as RY_OpenRecFile answers it when
// that finds no media, whichever call and coder asks: the coder names only
// raw Annex B data.
TEST(SnapshotFromFile, AFileCutBeforeItsHeadersIsNoMediaForEitherCoder) {
    TempDir dir;
    const std::string image = dir.file("out.png");
    for (const int coder : {RY_CODER_H264, RY_CODER_H265}) {
        // 4:4:4 pictures, whose MP4 data a raw H.265 reader takes for units
        // (lengths of 256 to 511 bytes read as start codes); the index is at
        // the end, which a cut loses.
        const std::string whole = dir.file("whole" + std::to_string(coder) + ".mp4");
        const std::string encode =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 4 " +
            std::string(coder == RY_CODER_H265 ? "-c:v libx265 -x265-params log-level=error"
                                               : "-c:v libx264") +
            " '" + whole + "'";
        // std::system returns the shell's status, so a missing ffmpeg or encoder stops the test
        // here, with the command shown, and not later as a puzzling status.
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        int noMedia = 0;
        // Cuts from near the start to near the end, so the data left over ranges from very little
        // to almost the whole file.
        for (const int percent : {5, 10, 20, 40, 60, 90}) {
            SCOPED_TRACE(std::to_string(coder) + " cut at " + std::to_string(percent) + "%");
            const std::string cut = dir.file("cut.mp4");
            // Each pass starts from the whole file again under the same name; without the
            // overwrite option the second copy would fail because the file exists.
            std::filesystem::copy_file(whole, cut,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * percent / 100);
            uint32_t port = 0;
            const int32_t opened = RY_OpenRecFile(cut.c_str(), &port);
            // The open's answer is the yardstick. A cut it does not call "no media" is outside
            // this test, so it is closed and passed over before the next copy replaces the file.
            if (opened != RY_E_FILE_NOT_MEDIA) {
                RY_CloseRecFile(port);
                continue;
            }
            ++noMedia;
            EXPECT_EQ(RY_SnapshotFromFile2(cut.c_str(), coder, image.c_str(), 0, 0, 0),
                      RY_E_FILE_NOT_MEDIA);
            // No coder word, the right one and the wrong one must all give the same status, so
            // naming H.265 cannot have the MP4 data tried as a raw stream.
            for (const uint32_t word : {0u, uint32_t(RY_CODER_H264), uint32_t(RY_CODER_H265)}) {
                const SnapshotRequest r = request(cut, image, 0, 0, 0, word);
                EXPECT_EQ(RySnapshotFromFile(0, &r), RY_E_FILE_NOT_MEDIA) << "coder word " << word;
            }
            // Checked after all four refused calls, which share the image path: none of them may
            // have created it.
            EXPECT_FALSE(std::filesystem::exists(image));
        }
        // Without this the test would pass with nothing checked, should every cut have been
        // skipped above.
        EXPECT_GT(noMedia, 0) << "no cut lost the file's index";
    }
}

}  // namespace
}  // namespace rytest
