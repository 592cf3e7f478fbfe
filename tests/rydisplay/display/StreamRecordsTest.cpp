// The MediaInfo records built from the host's records, byte by byte, and the
// key-frame test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "display/StreamRecords.h"

namespace {

using Bytes = std::array<uint8_t, 28>;

// Turns the record into plain bytes, so a test can compare every field, gap and reserved byte at
// once. The copy relies on MediaInfo being no larger than the 28 bytes of the array.
Bytes bytesOf(const MediaInfo &info) {
    Bytes b{};
    std::memcpy(b.data(), &info, sizeof info);
    return b;
}

// Every field non-zero and distinct; the bytes the library must not read
// are filled so that reading one would show.
StreamDescriptor fullDescriptor() {
    // The descriptor is left uninitialised and then filled with 0xee, so a byte not set below
    // holds a known value and not chance.
    StreamDescriptor d;
    std::memset(&d, 0xee, sizeof d);
    d.streamFlag = 1;
    d.MediaType = 0x0106;  // only bits 0-1 count: 2
    // The chosen numbers fill one or two bytes and differ from each other, so a swapped field or a
    // wrong byte order changes the expected bytes.
    d.videoCoder = 150;
    d.audioCoder = 7;
    d.wordA = 0x11223344;
    d.width = 1920;
    d.height = 1080;
    d.frameRate = 30;
    return d;
}

FrameHeader fullFrame() {
    FrameHeader f;
    std::memset(&f, 0xee, sizeof f);
    f.frameFlag = 1;
    f.frameKind = 0xffffff15;  // MediaType 1, frame type 5; bits 7-31 unused
    // The value 0x61 is 97, neither of the two known coders; the frame records must carry it on
    // unchanged.
    f.coder = 0x61;
    f.wordA = 0xa1b2c3d4;
    f.wordB = 0x01020304;
    f.width = 1280;
    f.height = 720;
    f.frameRate = 12;
    f.data = nullptr;
    f.dataLength = 0;
    return f;
}

TEST(MediaInfoBytes, LiveOpenCarriesEveryDescriptorField) {
    // The bytes are little-endian: 0x80, 0x07 is 0x0780, the width 1920, and 0x38, 0x04 is the
    // height 1080. Frame type 1 lies at offset 12, media type 2 at 16, the flag value 4 at 18, and
    // wordA at 20 with its lowest byte first.
    const Bytes expected = {0x96, 0, 7, 0, 30, 0, 0,    0,    0x80, 0x07, 0x38, 0x04, 1, 0,
                            0,    0, 2, 0, 4,  0, 0x44, 0x33, 0x22, 0x11, 0,    0,    0, 0};
    EXPECT_EQ(bytesOf(ry::liveOpenInfo(fullDescriptor())), expected);
}

TEST(MediaInfoBytes, RecordOpenLeavesFrameTypeFlagAndWordAZero) {
    // The same descriptor as for the live open, but offsets 12, 18 and 20 to 23 are zero: its
    // streamFlag of 1 and its wordA are not taken over.
    const Bytes expected = {0x96, 0, 7, 0, 30, 0, 0, 0, 0x80, 0x07, 0x38, 0x04, 0, 0,
                            0,    0, 2, 0, 0,  0, 0, 0, 0,    0,    0,    0,    0, 0};
    EXPECT_EQ(bytesOf(ry::recordOpenInfo(fullDescriptor())), expected);
}

TEST(MediaInfoBytes, LiveFrameTakesTheStreamsAudioCoder) {
    // The audio coder 9 comes from the argument, and the 1 at offset 14 from the key-frame
    // argument. Rate, width and height stay zero although the header holds 12, 1280 and 720.
    const Bytes expected = {0x61, 0, 9, 0, 0, 0, 0,    0,    0,    0,    0,    0,    5,    0,
                            1,    0, 1, 0, 4, 0, 0xd4, 0xc3, 0xb2, 0xa1, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(bytesOf(ry::liveFrameInfo(fullFrame(), 9, true)), expected);
}

TEST(MediaInfoBytes, RecordFrameHasNoKeyFrameAndNoFlag) {
    // Offsets 14 and 18 are zero even though the header's frameFlag is 1. Frame type, media type
    // and both words are carried as in the live record.
    const Bytes expected = {0x61, 0, 9, 0, 0, 0, 0,    0,    0,    0,    0,    0,    5,    0,
                            0,    0, 1, 0, 0, 0, 0xd4, 0xc3, 0xb2, 0xa1, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(bytesOf(ry::recordFrameInfo(fullFrame(), 9)), expected);
}

TEST(MediaInfoBytes, FrameRateUpdateCarriesOnlyTheRate) {
    // The rate 300 is 0x012c and so needs both bytes, which would show a rate cut down to 8 bits.
    const Bytes expected = {0, 0, 0, 0, 0x2c, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(ry::frameRateUpdateInfo(300)), expected);
}

TEST(MediaInfoDefaults, ZeroDescriptorFieldsDifferBetweenLiveAndRecordOpen) {
    // A zero field means not given. The live open fills in only the two coders, 96 and 2. The
    // record open leaves the video coder at 0 but fills in the audio coder 2, the rate 25 and the
    // size 1280 by 720.
    const StreamDescriptor zero{};
    const MediaInfo live = ry::liveOpenInfo(zero);
    EXPECT_EQ(live.videoCoder, 96);
    EXPECT_EQ(live.audioCoder, 2);
    EXPECT_EQ(live.frameRate, 0);
    EXPECT_EQ(live.width, 0);
    EXPECT_EQ(live.height, 0);
    EXPECT_EQ(live.frameType, 1);
    const MediaInfo record = ry::recordOpenInfo(zero);
    EXPECT_EQ(record.videoCoder, 0);
    EXPECT_EQ(record.audioCoder, 2);
    EXPECT_EQ(record.frameRate, 25);
    EXPECT_EQ(record.width, 1280);
    EXPECT_EQ(record.height, 720);
    EXPECT_EQ(record.frameType, 0);
}

TEST(MediaInfoDefaults, StreamFlagCountsOnlyAsTheWholeValueOne) {
    // The value 257 is 0x0101, with a low byte of 1, and 0xffff has bit 0 set. Both must give 0,
    // so neither a byte comparison nor a bit test would do.
    const struct {
        uint16_t streamFlag;
        uint16_t flagValue;
    } cases[] = {{0, 0}, {1, 4}, {2, 0}, {257, 0}, {0xffff, 0}};
    for (const auto &c : cases) {
        StreamDescriptor d{};
        d.streamFlag = c.streamFlag;
        EXPECT_EQ(ry::liveOpenInfo(d).flagValue, c.flagValue) << "streamFlag " << c.streamFlag;
    }
    StreamDescriptor d{};
    // Only the two low bits are kept: 7 & 3 is 3, for the live and the record open alike.
    d.MediaType = 7;
    EXPECT_EQ(ry::liveOpenInfo(d).MediaType, 3);
    EXPECT_EQ(ry::recordOpenInfo(d).MediaType, 3);
}

TEST(MediaInfoDefaults, FrameKindSplitsIntoMediaTypeAndFrameType) {
    // Media type is kind & 3, frame type is (kind >> 2) & 31. So 0x15 gives 1 and 5, 0x7c gives 0
    // and 31, and 0x80 gives 0 for both because bit 7 belongs to neither.
    const struct {
        uint32_t frameKind;
        uint16_t mediaType;
        uint16_t frameType;
    } cases[] = {{0x15, 1, 5}, {0x7c, 0, 31}, {0x80, 0, 0}, {0xffffffff, 3, 31}, {0x02, 2, 0}};
    for (const auto &c : cases) {
        FrameHeader f{};
        f.frameKind = c.frameKind;
        for (const MediaInfo &info : {ry::liveFrameInfo(f, 0, false), ry::recordFrameInfo(f, 0)}) {
            EXPECT_EQ(info.MediaType, c.mediaType) << std::hex << c.frameKind;
            EXPECT_EQ(info.frameType, c.frameType) << std::hex << c.frameKind;
        }
    }
    FrameHeader flagged{};
    // The frame's flag follows the rule of the stream flag: only the exact value 1 gives 4, so 2
    // and 0xff leave it 0.
    for (uint8_t flag : {uint8_t{0}, uint8_t{2}, uint8_t{0xff}}) {
        flagged.frameFlag = flag;
        EXPECT_EQ(ry::liveFrameInfo(flagged, 0, false).flagValue, 0) << int{flag};
    }
}

struct KeyFrameCase {
    const char *name;
    uint16_t coder;
    std::vector<uint8_t> data;
    // A value smaller than the data lets a case cut the frame short without changing its bytes.
    int32_t length;  // -1 here means: the data's own size
    bool passes;
};

TEST(KeyFrameTest, ParameterSetAfterTheStartCode) {
    // The unit type is byte & 0x1f for H.264, so 0x67 and 0x27 are both 7. For H.265 it is (byte
    // >> 1) & 0x3f, so 0x40, 0x41 and 0xc0 are all 32. With a four-byte start code the shortest
    // passing frame is 6 bytes for H.264 and 7 for H.265: the header plus one more byte.
    const std::vector<KeyFrameCase> cases = {
        {"h264 sps", 96, {0, 0, 0, 1, 0x67, 0x42}, -1, true},
        {"h264 sps one byte short", 96, {0, 0, 0, 1, 0x67, 0x42}, 5, false},
        {"h264 nal_ref_idc bits ignored", 96, {0, 0, 0, 1, 0x27, 0x42}, -1, true},
        {"h264 pps", 96, {0, 0, 0, 1, 0x68, 0x42}, -1, false},
        {"h264 start code not looked at", 96, {0xff, 0xff, 0xff, 0xff, 0x67, 0x42}, -1, true},
        {"h265 vps", 150, {0, 0, 0, 1, 0x40, 0x01, 0x0c}, -1, true},
        {"h265 vps bit 0 set", 150, {0, 0, 0, 1, 0x41, 0x01, 0x0c}, -1, true},
        {"h265 vps bit 7 set", 150, {0, 0, 0, 1, 0xc0, 0x01, 0x0c}, -1, true},
        {"h265 vps one byte short", 150, {0, 0, 0, 1, 0x40, 0x01, 0x0c}, 6, false},
        {"h265 sps", 150, {0, 0, 0, 1, 0x42, 0x01, 0x0c}, -1, false},
        {"h265 stream with h264 sps", 150, {0, 0, 0, 1, 0x67, 0x42, 0x00}, -1, false},
        {"h264 stream with h265 vps", 96, {0, 0, 0, 1, 0x40, 0x01, 0x0c}, -1, false},
        {"other coder", 97, {0, 0, 0, 1, 0x67, 0x42, 0x00}, -1, false},
        {"coder 0", 0, {0, 0, 0, 1, 0x40, 0x01, 0x0c}, -1, false},
    };
    for (const KeyFrameCase &c : cases) {
        FrameHeader f{};
        f.data = c.data.data();
        f.dataLength = c.length < 0 ? static_cast<int32_t>(c.data.size()) : c.length;
        // The coder is that of the stream and is passed separately; the header's own coder field
        // stays 0 here and plays no part.
        EXPECT_EQ(ry::passesKeyFrameTest(c.coder, f), c.passes) << c.name;
    }
}

// Frames as MPEG-TS sources and cameras send them. Each case's data lies in
// a heap block of exactly its length, so the sanitizer builds catch any
// read past it.
TEST(KeyFrameTest, UnitsBeforeTheFirstSliceAreScanned) {
    // The scan walks from unit to unit and stops at the first slice. For H.264, type 5 (0x65)
    // passes and type 1 (0x41) ends it, so a later parameter set no longer counts. For H.265,
    // 0x20, 0x26 and 0x2a are types 16, 19 and 21 and pass, while 0x2c is 22 and does not. A unit
    // needs one byte after its header: 5 bytes suffice for a three-byte start code in H.264, 6 in
    // H.265.
    const std::vector<KeyFrameCase> cases = {
        {"h264 delimiter then sps", 96, {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x67, 0x42}, -1, true},
        {"h264 sei then idr", 96, {0, 0, 0, 1, 0x06, 0x05, 0x01, 0, 0, 0, 1, 0x65, 0x88}, -1, true},
        {"h264 three-byte sps", 96, {0, 0, 1, 0x67, 0x42}, -1, true},
        {"h264 three-byte idr", 96, {0, 0, 1, 0x65, 0x88}, -1, true},
        {"h264 idr without a byte after its header", 96, {0, 0, 1, 0x65, 0x88}, 4, false},
        {"h264 delimiter then non-idr slice",
         96,
         {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x41, 0x9a},
         -1,
         false},
        {"h264 sps after the first slice",
         96,
         {0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x67, 0x42},
         -1,
         false},
        {"h264 sps past the length",
         96,
         {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 0, 1, 0x67, 0x42},
         11,
         false},
        {"h264 pps and sei only", 96, {0, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x06, 0x05}, -1, false},
        {"h264 no start code", 96, {0x09, 0xf0, 0x67, 0x42, 0x65, 0x88}, -1, false},
        {"h265 delimiter then vps",
         150,
         {0, 0, 0, 1, 0x46, 0x01, 0x10, 0, 0, 0, 1, 0x40, 0x01, 0x0c},
         -1,
         true},
        {"h265 sei then idr_w_radl",
         150,
         {0, 0, 1, 0x4e, 0x01, 0x05, 0, 0, 1, 0x26, 0x01, 0xaf},
         -1,
         true},
        {"h265 bla_w_lp", 150, {0, 0, 1, 0x20, 0x01, 0xaf}, -1, true},
        {"h265 cra", 150, {0, 0, 1, 0x2a, 0x01, 0xaf}, -1, true},
        {"h265 reserved irap 22", 150, {0, 0, 1, 0x2c, 0x01, 0xaf}, -1, false},
        {"h265 trail_r", 150, {0, 0, 0, 1, 0x46, 0x01, 0x10, 0, 0, 1, 0x02, 0x01, 0xd0}, -1, false},
        {"h265 idr without a byte after its header", 150, {0, 0, 1, 0x26, 0x01, 0xaf}, 5, false},
        {"h265 vps without a byte after its header", 150, {0, 0, 1, 0x40, 0x01, 0x0c}, 5, false},
        {"other coder with a delimiter first",
         97,
         {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x65, 0x88},
         -1,
         false},
    };
    for (const KeyFrameCase &c : cases) {
        // Only the first `length` bytes exist: a read past them shows under AddressSanitizer.
        const size_t length =
            c.length < 0 ? c.data.size() : std::min(c.data.size(), static_cast<size_t>(c.length));
        // The vector itself is not passed on: it holds all the bytes of a shortened case, so a
        // read past dataLength would stay unnoticed there.
        const auto block = std::make_unique<uint8_t[]>(length);
        std::memcpy(block.get(), c.data.data(), length);
        FrameHeader f{};
        f.data = block.get();
        f.dataLength = static_cast<int32_t>(length);
        EXPECT_EQ(ry::passesKeyFrameTest(c.coder, f), c.passes) << c.name;
    }
}

TEST(KeyFrameTest, AudioFramesAreTestedLikeVideo) {
    const std::vector<uint8_t> sps = {0, 0, 0, 1, 0x67, 0x42};
    FrameHeader f{};
    // Kind 1 is media type 1, audio. The test looks only at coder and bytes, so keeping audio from
    // ending a wait is up to the caller.
    f.frameKind = 1;
    f.data = sps.data();
    f.dataLength = 6;
    EXPECT_TRUE(ry::passesKeyFrameTest(96, f));
}

// Hides a pointer's origin from the optimiser, which would otherwise warn
// about the deliberately short block below.
const void *opaque(const void *p) {
    // The empty assembly has no instructions, but "+r" tells the compiler that the pointer may be
    // read and changed there. It can then no longer link the result to the block it came from.
    __asm__ volatile("" : "+r"(p));
    return p;
}

// The sanitizer builds catch any read past the block: one byte for the
// lengths that must not be read at all, else exactly dataLength bytes of a
// start code and a unit header cut short.
TEST(KeyFrameTest, ShortOrNegativeLengthNeverReadsPastTheData) {
    const auto oneByte = std::make_unique<uint8_t[]>(1);
    // A negative length must be refused before it is turned into an unsigned size, where -1 would
    // become a huge number and let the scan run far past the single byte.
    for (int32_t length : {-1, -100, INT32_MIN, 0}) {
        FrameHeader f{};
        f.data = opaque(oneByte.get());
        f.dataLength = length;
        EXPECT_FALSE(ry::passesKeyFrameTest(96, f)) << length;
        EXPECT_FALSE(ry::passesKeyFrameTest(150, f)) << length;
    }
    const uint8_t full[] = {0, 0, 0, 1, 0x67, 0x42, 0x01};
    // At length 5 the block ends with the header byte 0x67. Even then the answer is no, since a
    // unit counts only with a further byte after its header; 0x42 would be the sixth.
    for (int32_t length = 1; length <= 5; ++length) {
        const auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
        std::memcpy(block.get(), full, static_cast<size_t>(length));
        FrameHeader f{};
        f.data = opaque(block.get());
        f.dataLength = length;
        EXPECT_FALSE(ry::passesKeyFrameTest(96, f)) << length;
        EXPECT_FALSE(ry::passesKeyFrameTest(150, f)) << length;
    }
}

TEST(KeyFrameTest, NullDataFailsWithoutReading) {
    FrameHeader f{};
    f.data = nullptr;
    // The length claims 1000 bytes, so only a test of the pointer itself can stop the read.
    f.dataLength = 1000;
    EXPECT_FALSE(ry::passesKeyFrameTest(96, f));
    EXPECT_FALSE(ry::passesKeyFrameTest(150, f));
}

}  // namespace
