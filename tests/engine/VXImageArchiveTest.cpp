/*
 * Checks that an image survives archiving bit for bit and that damaged archives are refused with
 * an error. Most tests build an image, encode it and decode it again, then compare the two through
 * expectSameImage. To reach states the encoder would not write, Forgery opens the archive as a
 * tree of values, replaces or removes fields and serialises it again. Images whose pixels have
 * been swapped out to a file are covered too, including a file that has been truncated or deleted.
 */
#include "engine/VXImage.h"

#include "VXImageTestAccess.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using vx::Bytes;
using vx::Value;

namespace {

// A camera RAW image with every archived field away from its default, and
// samples outside 0..1 that must come back bit for bit.
std::shared_ptr<VXImage> describedImage() {
    // The NaN and 1e30 samples would expose any clamping or conversion on the way. NaN does not
    // equal itself, so these pixels have to be compared as bytes.
    auto image = makeImage(7, 5, [](auto x, auto y) {
        return std::array<float, 4>{1.0f, float(x) / 7, -float(y), x == 3 ? 1e30f : std::nanf("")};
    });
    vx::Dictionary properties{
        {"PixelWidth", Value(7)},
        {"{TIFF}", Value(vx::Dictionary{{"Make", Value("Maker")}, {"Software", Value("Quenara")}})},
        {"{Exif}", Value(vx::Dictionary{{"ISOSpeedRatings", Value(vx::Array{Value(400)})},
                                        {"ExposureTime", Value(0.004)}})},
    };
    VXImageTestAccess::setSource(*image, properties, "public.tiff", vx::ColorSpace::adobeRGB1998(), true,
                                 ExifData{400, 0.004f, 2.8f, 50});
    // Starts from the neutral data and changes a few fields of different kinds, a padding entry
    // among them, because the comparison later covers the whole struct.
    CamData cam = VXNeutralCamData();
    cam.default_temperature = 5123;
    cam.rgb_cam[1][2] = -0.25;
    std::memcpy(cam.CFAPattern, "RGGB", 4);
    cam.padding1[1] = 7;
    cam.flip = 6;
    VXImageTestAccess::setCamData(*image, cam);
    VXImageTestAccess::setOriginal(*image, 16, 4);
    image->setExportDepth(16);
    image->setRestoreAlpha(true);
    image->setColorSpaceType(VXExportColorSpace::AdobeRGB);
    image->setMode(1);
    return image;
}

bool sameProfile(const std::shared_ptr<const vx::ColorSpace>& a, const std::shared_ptr<const vx::ColorSpace>& b) {
    // Two missing profiles count as equal, one missing profile does not. Past this line both
    // pointers can be dereferenced.
    if (!a || !b) return !a && !b;
    // Decoding creates a new colour space object, so the profile bytes are compared and not the
    // pointers.
    return a->iccProfile() == b->iccProfile();
}

void expectSameImage(const VXImage& decoded, const VXImage& original) {
    // The sizes are asserted before the pixels because the byte count of the later memcmp comes
    // from the original; a smaller decoded image would be read past its end. A failed ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_EQ(decoded.imageWidth(), original.imageWidth());
    ASSERT_EQ(decoded.imageHeight(), original.imageHeight());
    // Four 32-bit floats take 16 bytes a pixel with no row padding, so an image 7 wide has rows of
    // 112 bytes.
    EXPECT_EQ(decoded.bytesPerRow(), original.imageWidth() * 16);
    EXPECT_EQ(decoded.bitsPerPixel(), 128u);
    EXPECT_EQ(decoded.bitsPerComponent(), 32u);
    ASSERT_TRUE(decoded.data());
    EXPECT_EQ(std::memcmp(decoded.data(), original.data(), original.bytesPerRow() * original.imageHeight()), 0);
    // Both must have properties or both lack them, which makes it enough to test the original
    // before dereferencing the two.
    ASSERT_EQ(bool(decoded.imageProperties()), bool(original.imageProperties()));
    if (original.imageProperties()) {
        EXPECT_EQ(*decoded.imageProperties(), *original.imageProperties());
    }
    EXPECT_EQ(decoded.type(), original.type());
    EXPECT_TRUE(sameProfile(decoded.colorSpace(), original.colorSpace()));
    EXPECT_TRUE(sameProfile(decoded.originalColorSpace(), original.originalColorSpace()));
    CamData a = decoded.camData(), b = original.camData();
    // Compares the raw bytes, so the padding entries count as well as the named camera fields.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(CamData)), 0);
    ExifData ea = decoded.exifData(), eb = original.exifData();
    EXPECT_EQ(std::memcmp(&ea, &eb, sizeof(ExifData)), 0);
    EXPECT_EQ(decoded.originalBitsPerComponent(), original.originalBitsPerComponent());
    EXPECT_EQ(decoded.exportDepth(), original.exportDepth());
    EXPECT_EQ(decoded.originalAlphaInfo(), original.originalAlphaInfo());
    EXPECT_EQ(decoded.restoreAlpha(), original.restoreAlpha());
    EXPECT_EQ(decoded.isRawImage(), original.isRawImage());
    EXPECT_EQ(decoded.colorSpaceType(), original.colorSpaceType());
    EXPECT_EQ(decoded.mode(), original.mode());
}

// An image's archive opened up as a value, so that tests can forge its fields.
class Forgery {
public:
    explicit Forgery(const VXImage& image) {
        vx::KeyedArchiver coder;
        coder.encodeRootObject(&image);
        archive_ = *coder.archiveValue();
    }
    vx::Array& objects() { return *archive_.dictionary()->find("$objects")->array(); }
    // Follows the archive's own root reference: "$top" holds a number under "root", and that entry
    // of "$objects" is the image's field table.
    vx::Dictionary& fields() {
        std::uint64_t root = archive_.get("$top")->get("root")->uid()->index;
        return *objects()[root].dictionary();
    }
    // Typed scalars sit inline; objects are referenced.
    void setInline(const char* key, Value v) { fields().set(key, std::move(v)); }
    // Appends the value and points the field at it. With 9 objects stored, the new one gets index
    // 9, which is the new size 10 less 1. The old object stays in the table untouched, so other
    // fields that refer to it keep their value.
    void setObject(const char* key, Value v) {
        objects().push_back(std::move(v));
        // The field table is looked up again after the push_back, since growing the array may move
        // its elements and leave an earlier reference dangling.
        fields().set(key, Value(vx::Uid{objects().size() - 1}));
    }
    void remove(const char* key) { fields().remove(key); }
    // Returns null for a missing key and the value itself for an inline field; a reference is
    // followed to the object it names. The pointer goes stale once setObject adds another object.
    const Value* object(const char* key) {
        const Value* ref = fields().find(key);
        return ref && ref->isUid() ? &objects()[ref->uid()->index] : ref;
    }
    Bytes bytes() const { return *vx::PropertyList::writeBinary(archive_); }

private:
    Value archive_;
};

class VXImageArchive : public ::testing::Test {
protected:
    // The unarchiver finds classes by their stored names, so the image classes must be registered
    // before the first decode. This runs again ahead of each test, so registering twice has to be
    // harmless.
    void SetUp() override { VXImage::registerArchiveClasses(); }

    // Hands back the whole result and not just the image, so that tests expecting a refusal can
    // look at the error.
    static vx::Result<std::shared_ptr<VXImage>> decode(const Bytes& bytes) {
        return vx::KeyedUnarchiver::unarchiveObjectOfClass<VXImage>(bytes);
    }
    static std::shared_ptr<VXImage> roundTrip(const VXImage& image) {
        auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(&image);
        EXPECT_TRUE(bytes.ok());
        // Returns null after a recorded failure, which callers must assert against before they
        // dereference the image.
        if (!bytes.ok()) return nullptr;
        auto decoded = decode(*bytes);
        EXPECT_TRUE(decoded.ok()) << decoded.error().toString();
        return decoded.ok() ? *decoded : nullptr;
    }
};

}  // namespace

TEST_F(VXImageArchive, DescribedRawImageRoundTrips) {
    auto image = describedImage();
    auto decoded = roundTrip(*image);
    ASSERT_TRUE(decoded);
    expectSameImage(*decoded, *image);
    EXPECT_TRUE(VXIsRawCamData(decoded->camData()));
    EXPECT_EQ(decoded->originalColorSpace()->description(), image->originalColorSpace()->description());
    EXPECT_FALSE(decoded->swapPath());
}

TEST_F(VXImageArchive, PlainImageHasTheStoredLayoutAndNoOriginalColorSpace) {
    auto image = makeImage(3, 2, [](auto x, auto y) { return std::array<float, 4>{0, float(x), float(y), 0.5f}; });
    Forgery archive(*image);
    EXPECT_FALSE(archive.fields().contains("_originalColorSpace"));
    // Three pixels of 16 bytes each give 48.
    EXPECT_EQ(archive.fields().find("_bytesPerRow")->toInt64(), 48);
    EXPECT_EQ(archive.fields().find("_bitsPerPixel")->toInt64(), 128);
    // The colour-space type is a number object, not an inline integer.
    EXPECT_TRUE(archive.fields().find("_colorSpaceType")->isUid());
    EXPECT_EQ(archive.object("_colorSpaceType")->toInt64(), 0);
    // A missing type is not left out: its key refers to the archive's "$null" object. The original
    // colour space, in contrast, has no key at all when absent.
    EXPECT_TRUE(archive.object("_type")->toString() == "$null");
    EXPECT_EQ(archive.object("_data")->data()->size(), 3u * 2u * 16u);
    EXPECT_EQ(*archive.object("_colorSpace")->data(), vx::ColorSpace::workingSpace()->iccProfile());

    auto decoded = roundTrip(*image);
    ASSERT_TRUE(decoded);
    expectSameImage(*decoded, *image);
    EXPECT_FALSE(decoded->originalColorSpace());
    EXPECT_FALSE(decoded->type());
    EXPECT_FALSE(VXIsRawCamData(decoded->camData()));
}

// The stored number is the colour space's: files written before it had a
// name read the same, and a number without a name is kept as it was.
TEST_F(VXImageArchive, StoredColourSpaceNumbersReadAsTheirNamesAndUnknownOnesSurvive) {
    auto image = makeImage(2, 2, [](auto, auto) { return std::array<float, 4>{0, 0.5f, 0.5f, 0.5f}; });
    const std::pair<std::int64_t, VXExportColorSpace> stored[] = {{0, VXExportColorSpace::Working},
                                                                  {1, VXExportColorSpace::SRGB},
                                                                  {2, VXExportColorSpace::AdobeRGB},
                                                                  {3, VXExportColorSpace::ProPhoto},
                                                                  {7, VXExportColorSpace(7)}};
    // Each number is decoded, compared and then encoded again from the decoded image. The last
    // step matters for 7, which has no name and must be written back as 7 and not fall back to a
    // known space.
    for (const auto& [number, space] : stored) {
        Forgery archive(*image);
        archive.setObject("_colorSpaceType", Value(number));
        auto decoded = decode(archive.bytes());
        ASSERT_TRUE(decoded.ok()) << number;
        EXPECT_EQ((*decoded)->colorSpaceType(), space) << number;
        EXPECT_EQ(Forgery(**decoded).object("_colorSpaceType")->toInt64(), number);
    }
}

TEST_F(VXImageArchive, ExifBytesAreFourLittleEndianFloats) {
    auto image = describedImage();
    Forgery archive(*image);
    const Bytes& exif = *archive.object("_exifData")->data();
    ASSERT_EQ(exif.size(), 16u);
    const float expected[4] = {400, 0.004f, 2.8f, 50};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits = 0;
        // Builds the number from the highest byte down, so the check does not depend on the byte
        // order of the machine. For 400, stored as 00 00 c8 43, bits grows from 43 to 43c8 and
        // ends as 43c80000.
        for (int b = 3; b >= 0; --b) bits = bits << 8 | exif[std::size_t(i * 4 + b)];
        EXPECT_EQ(std::bit_cast<float>(bits), expected[i]) << i;
    }
}

TEST_F(VXImageArchive, SwappedOutImageIsArchivedWithItsFilePixels) {
    auto image = describedImage();
    // Once swapped out, the first image has no pixels in memory to compare with, so an identical
    // second one supplies them.
    auto reference = describedImage();  // copies do not carry isRawImage
    ASSERT_TRUE(image->swap());
    auto decoded = roundTrip(*image);
    ASSERT_TRUE(decoded);
    expectSameImage(*decoded, *reference);
    EXPECT_EQ(image->data(), nullptr);  // archiving does not swap the image in
    EXPECT_TRUE(image->swapPath());
}

TEST_F(VXImageArchive, SwappedOutImageWithAnUnreadableFileIsNotArchived) {
    auto image = describedImage();
    ASSERT_TRUE(image->swap());
    const std::string path = *image->swapPath();
    // The pixels need 7 * 5 * 16 = 560 bytes, so 100 can't hold them and encoding must fail, not
    // write a short block.
    std::filesystem::resize_file(path, 100);  // truncated under the image
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(image.get());
    ASSERT_FALSE(data.ok()) << "an archive without its pixels cannot be decoded again";
    EXPECT_NE(data.error().localizedDescription().find(path), std::string::npos);
    std::filesystem::remove(path);
    // The same image is tried again with its file gone, as a missing file must be refused just
    // like a truncated one.
    EXPECT_FALSE(vx::KeyedArchiver::archivedDataWithRootObject(image.get()).ok());
}

TEST_F(VXImageArchive, StoredRowLengthAndCameraPointerAreNotTrusted) {
    auto image = describedImage();
    Forgery archive(*image);
    // The three layout fields are overwritten with values that contradict the pixels. The decoded
    // image must still report 112 bytes a row, so the layout has to be derived from the width.
    archive.setInline("_bytesPerRow", Value(1LL << 40));
    archive.setInline("_bitsPerPixel", Value(8));
    archive.setInline("_bitsPerComponent", Value(2));
    CamData cam = image->camData();
    // A pointer from another process means nothing here, so decoding must reset it to 0. The other
    // camera fields have to stay as they were, which expectSameImage checks against the unforged
    // image.
    cam.raw_image = 0xdeadbeefcafeULL;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&cam);
    archive.setObject("_camData", Value(Bytes(p, p + sizeof cam)));

    auto decoded = decode(archive.bytes());
    ASSERT_TRUE(decoded.ok()) << decoded.error().toString();
    expectSameImage(**decoded, *image);
    EXPECT_EQ((*decoded)->camData().raw_image, 0u);
}

TEST_F(VXImageArchive, DamagedArchivesAreRefused) {
    auto image = describedImage();
    const std::size_t dataBytes = 7 * 5 * 16;
    // The fill byte is arbitrary for the length cases, where the size alone has to cause the
    // refusal; in the profile cases it serves as content that is no valid profile.
    auto bytesOfLength = [](std::size_t n) { return Value(Bytes(n, 0x3f)); };
    struct Case {
        const char* what;
        std::function<void(Forgery&)> forge;
    } cases[] = {
        {"short _data", [&](Forgery& f) { f.setObject("_data", bytesOfLength(dataBytes - 1)); }},
        {"long _data", [&](Forgery& f) { f.setObject("_data", bytesOfLength(dataBytes + 16)); }},
        {"no _data", [](Forgery& f) { f.remove("_data"); }},
        {"null _data", [](Forgery& f) { f.setInline("_data", Value(vx::Uid{0})); }},
        {"size overflowing 64 bits",
         [](Forgery& f) {
             // The product 2^32 * 2^32 is 2^64, which wraps to 0 in 64 bits, so a check made after
             // multiplying would see an empty image.
             f.setInline("_imageWidth", Value(1LL << 32));
             f.setInline("_imageHeight", Value(1LL << 32));
         }},
        {"size over the pixel bound",
         [](Forgery& f) {
             // Gives 2^31 + 2^16 pixels. Neither side is extreme by itself and nothing wraps, so
             // the product has to be held against the limit.
             f.setInline("_imageWidth", Value(1LL << 16));
             f.setInline("_imageHeight", Value((1LL << 15) + 1));
         }},
        {"height overflowing the byte count", [](Forgery& f) { f.setInline("_imageHeight", Value(1LL << 61)); }},
        {"negative width", [](Forgery& f) { f.setInline("_imageWidth", Value(-7)); }},
        // Their product matches the stored pixels.
        {"both sides negative",
         [](Forgery& f) {
             // -7 * -5 is 35 pixels or 560 bytes, exactly the size of the stored data, so the sign
             // of each side must be checked on its own.
             f.setInline("_imageWidth", Value(-7));
             f.setInline("_imageHeight", Value(-5));
         }},
        {"short _camData", [&](Forgery& f) { f.setObject("_camData", bytesOfLength(sizeof(CamData) - 1)); }},
        {"long _camData", [&](Forgery& f) { f.setObject("_camData", bytesOfLength(sizeof(CamData) + 1)); }},
        {"no _camData", [](Forgery& f) { f.remove("_camData"); }},
        {"short _exifData", [&](Forgery& f) { f.setObject("_exifData", bytesOfLength(15)); }},
        {"_data as a string", [](Forgery& f) { f.setObject("_data", Value("pixels")); }},
        {"_camData as a number", [](Forgery& f) { f.setObject("_camData", Value(368)); }},
        {"_imageWidth as a string", [](Forgery& f) { f.setInline("_imageWidth", Value("7")); }},
        {"_imageProperties as a string", [](Forgery& f) { f.setObject("_imageProperties", Value("{TIFF}")); }},
        {"_type as a number", [](Forgery& f) { f.setObject("_type", Value(3)); }},
        {"_colorSpaceType beyond 32 bits", [](Forgery& f) { f.setObject("_colorSpaceType", Value(1LL << 40)); }},
        {"negative _originalAlphaInfo", [](Forgery& f) { f.setInline("_originalAlphaInfo", Value(-1)); }},
        {"_colorSpace not a profile", [&](Forgery& f) { f.setObject("_colorSpace", bytesOfLength(128)); }},
        {"no _colorSpace", [](Forgery& f) { f.remove("_colorSpace"); }},
        {"_originalColorSpace not a profile",
         [&](Forgery& f) { f.setObject("_originalColorSpace", bytesOfLength(4)); }},
    };
    for (const auto& c : cases) {
        // A fresh archive for each case keeps one forged field from carrying over into the next
        // and hiding which of them was refused.
        Forgery archive(*image);
        c.forge(archive);
        auto decoded = decode(archive.bytes());
        EXPECT_FALSE(decoded.ok()) << c.what;
        if (!decoded.ok()) {
            // A refusal must also say something: an error with an empty description would leave
            // the caller nothing to show.
            EXPECT_FALSE(decoded.error().localizedDescription().empty()) << c.what;
        }
    }
    // The untouched forgery decodes, so each refusal above is the forged field's.
    EXPECT_TRUE(decode(Forgery(*image).bytes()).ok());
}
