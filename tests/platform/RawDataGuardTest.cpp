// Camera RAW files are developed only from the picture data they hold: sound
// files of each layout decode to their mosaic, files whose directories
// declare data they do not hold are refused before decoding, and decodes
// that read past the end or meet data errors are refused after it; the
// reduced (preview) decode refuses them alike. All in this process, so that a
// memory checker sees the decoder at work (ctest RawDecodingUnderValgrind).

#include "platform/RawDataGuard.h"
#include "platform/ReducedDecoder.h"

#include "support/CutShortRawFiles.h"
#include "support/ImageFixtures.h"
#include "support/MakerRawFiles.h"

#include <libraw/libraw.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

using namespace vx;
using namespace vx::test;

namespace {

struct Closer {
    void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};
using Handle = std::unique_ptr<libraw_data_t, Closer>;

// Opened from a file or from the bytes, as the decoder process does either.
Handle open(const fixtures::TempFolder& tmp, const RawFixture& f, bool fromFile) {
    int result = 0;
    if (!fromFile) return Handle(RawDataGuard::open({}, f.bytes.data(), f.bytes.size(), &result));
    const std::string path = tmp / f.name;
    EXPECT_TRUE(writeBytes(path, f.bytes).ok());
    return Handle(RawDataGuard::open(path, nullptr, 0, &result));
}

Bitmap::Data allocate(std::size_t bytes) {
    return Bitmap::Data(static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1)), Bitmap::Free{});
}

}  // namespace

TEST(RawDataGuard, SoundFilesOfEachLayoutDecodeToTheirMosaic) {
    fixtures::TempFolder tmp;
    const std::vector<std::uint16_t> mosaic = makeMosaic(rawFixtureScene(), rawFixtureSpec());
    const auto width = std::size_t(rawFixtureScene().width), height = std::size_t(rawFixtureScene().height);
    for (const RawFixture& f : soundRawFiles())
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(f.name + (fromFile ? " from its file" : " from its bytes"));
            Handle raw = open(tmp, f, fromFile);
            ASSERT_TRUE(raw);
            EXPECT_STREQ(libraw_unpack_function_name(raw.get()), f.decoder.c_str());
            EXPECT_EQ(RawDataGuard::missingPictureData(raw.get()), std::nullopt);
            ASSERT_EQ(RawDataGuard::unpack(raw.get()), RawDataGuard::Unpacked::Done);
            ASSERT_EQ(raw->sizes.raw_width, width);
            ASSERT_EQ(raw->sizes.raw_height, height);
            std::size_t differing = 0;
            const std::size_t pitch = raw->sizes.raw_pitch / 2;
            for (std::size_t y = 0; y < height; ++y)
                for (std::size_t x = 0; x < width; ++x)
                    differing += raw->rawdata.raw_image[y * pitch + x] != mosaic[y * width + x];
            EXPECT_EQ(differing, 0u);
        }
}

// Each shape a user met: refused before the decoder reads a byte of the
// picture, with the reason in words; whatever was declared, the handle is
// recognised as its maker's format first.
TEST(RawDataGuard, FilesThatDoNotHoldTheirPictureDataAreRefusedBeforeDecoding) {
    fixtures::TempFolder tmp;
    std::vector<RawFixture> files = cutShortRawFiles();
    // Beside them: an RW2 that gives no byte count, cut under the least its
    // pixels take, a NEF whose strip is declared longer than the file, and
    // an uncompressed DNG whose strip lies past the end.
    Rw2Layout uncounted;
    uncounted.byteCount = false;
    files.push_back({"uncounted.rw2", "panasonic_load_raw()",
                     truncatedCopy(rw2Bytes(rawFixtureScene(), rawFixtureSpec(), uncounted), 5000)});
    files.push_back(
        {"long-strip.nef", "nikon_load_raw()", nefBytes(112, 84, std::vector<std::uint8_t>(2000, 0x55), 1u << 20)});
    auto plain = dngBytes(rawFixtureScene(), rawFixtureSpec());
    ASSERT_TRUE(plain.ok());
    std::vector<std::uint32_t> strips = firstDirectoryValues(*plain, 273);
    ASSERT_FALSE(strips.empty());
    for (std::uint32_t& offset : strips) offset = std::uint32_t(plain->size() - 64);
    ASSERT_TRUE(patchFirstDirectoryValues(*plain, 273, strips));
    files.push_back({"strip-past-the-end.dng", "packed_dng_load_raw()", *plain});

    const std::map<std::string, std::string> reasons = {
        {"tiny-tiles.dng", "tile 1: 22 bytes, fewer than the 128 its 1024 samples need at the least"},
        {"tiles-past-the-end.dng", "tile 1: "},
        {"cut-in-the-tiles.dng", "lie past the end of the file"},
        {"declares-20-mb.rw2", "its picture data: 20971520 bytes at offset "},
        {"cut-in-the-data.rw2", "16384 bytes at offset"},
        {"18-bytes.nef", "its picture data hold 18 bytes, fewer than the 1176 its 9408 pixels need at the least"},
        {"track-past-the-end.cr3", "its picture track's 6291456 bytes at offset"},
        {"uncounted.rw2", "fewer than the 9408 its 9408 pixels need at the least"},
        {"long-strip.nef", "its picture data: 1048576 bytes at offset"},
        {"strip-past-the-end.dng", "strip 1: "},
    };
    for (const RawFixture& f : files)
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(f.name + (fromFile ? " from its file" : " from its bytes"));
            Handle raw = open(tmp, f, fromFile);
            ASSERT_TRUE(raw);
            EXPECT_STREQ(libraw_unpack_function_name(raw.get()), f.decoder.c_str());
            const auto missing = RawDataGuard::missingPictureData(raw.get());
            ASSERT_TRUE(missing);
            EXPECT_NE(missing->find(reasons.at(f.name)), std::string::npos) << *missing;
            EXPECT_EQ(RawDataGuard::unpack(raw.get()), RawDataGuard::Unpacked::CutShort);
            EXPECT_FALSE(raw->rawdata.raw_alloc) << "nothing was decoded";
        }
}

TEST(RawDataGuard, DecodesThatReadPastTheEndOrMeetDataErrorsAreRefused) {
    fixtures::TempFolder tmp;
    for (const RawFixture& f : badlyDecodingRawFiles())
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(f.name + (fromFile ? " from its file" : " from its bytes"));
            Handle raw = open(tmp, f, fromFile);
            ASSERT_TRUE(raw);
            EXPECT_STREQ(libraw_unpack_function_name(raw.get()), f.decoder.c_str());
            EXPECT_EQ(RawDataGuard::missingPictureData(raw.get()), std::nullopt) << "its directories are sound";
            EXPECT_EQ(RawDataGuard::unpack(raw.get()), RawDataGuard::Unpacked::CutShort);
        }
}

// The preview road: a sound file gives its half-size development, a cut one
// nothing, not even the camera's own preview.
TEST(RawDataGuard, TheReducedDecodeRefusesWhatTheFullOneRefuses) {
    for (const RawFixture& f : soundRawFiles()) {
        SCOPED_TRACE(f.name);
        auto reduced = ReducedDecoder::raw({}, f.bytes.data(), f.bytes.size(), 16, allocate);
        ASSERT_TRUE(reduced.ok()) << reduced.error().localizedDescription();
        EXPECT_EQ(reduced->width, std::size_t(rawFixtureScene().width / 2));
    }
    std::vector<RawFixture> refused = cutShortRawFiles();
    for (RawFixture& f : badlyDecodingRawFiles()) refused.push_back(std::move(f));
    for (const RawFixture& f : refused) {
        SCOPED_TRACE(f.name);
        auto reduced = ReducedDecoder::raw({}, f.bytes.data(), f.bytes.size(), 16, allocate);
        ASSERT_FALSE(reduced.ok());
        EXPECT_EQ(reduced.error().code(), kErrorCorruptData);
        EXPECT_EQ(reduced.error().localizedDescription(), kRawDataCutShortText);
    }
}
