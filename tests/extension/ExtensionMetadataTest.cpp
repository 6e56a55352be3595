// The extension's Done writes its TIFF with the photo's metadata as the
// source holds it: every camera tag of the table, and the lens range (LensInfo)
// of a JPEG, a phone's HEIC and a camera's DNG.

#include "support/BlockDamagePhotos.h"
#include "support/CameraBlockPhotos.h"
#include "support/LargeMetadataPhotos.h"
#include "support/LensPhotos.h"
#include "support/ResolutionPhotos.h"
#include "support/XMPScreenPhotos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Done on `photo` at once, as a photo library asks for it: the exit status.
int done(const std::string& photo, const std::string& tiff, const std::string& record) {
    return run(std::string("QT_QPA_PLATFORM=offscreen ") + QUENARA_EXTENSION_BINARY + " " + quoted(photo) + " " +
               quoted(tiff) + " " + quoted(record) + " --done >/dev/null 2>&1");
}

TEST(ExtensionMetadata, DoneWritesEveryCameraTagAndTheLensInfoOfEachKindOfPhoto) {
    fixtures::TempFolder folder;
    const fixtures::LensPhotos photos = fixtures::writeLensPhotos(folder);
    ASSERT_FALSE(photos.table.empty());
    for (const std::string& photo : {photos.table, photos.heic, photos.dng}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + ".tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(done(photo, tiff, record), 0);
        ASSERT_TRUE(fs::exists(tiff));
        const auto differing = fixtures::differingCameraTags(photo, tiff);
        if (photo == photos.table) {
            std::printf("[ figures  ] extension: %zu of the table's %zu tags as the source's\n",
                        fixtures::cameraTags().size() - differing.size(), fixtures::cameraTags().size());
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        } else {
            EXPECT_EQ(fixtures::exiftoolExif(tiff)["LensInfo"], fixtures::LensPhotos::kLensInfo);
        }
    }
}

// Metadata larger than a JPEG segment, or than bounded work allows, reaches
// the TIFF whole: the resolution, a long comment, extended XMP, EXIF beside
// IPTC and XMP; a packet beyond the limits is left out.
TEST(ExtensionMetadata, DoneKeepsLargeMetadataWholeAndLeavesOutAnUnboundedPacket) {
    fixtures::TempFolder folder;
    const fixtures::LargeMetadataPhotos photos = fixtures::writeLargeMetadataPhotos(folder);
    ASSERT_FALSE(photos.dpi300.empty());
    for (const std::string& photo :
         {photos.dpi300, photos.longComment, photos.extendedXMP, photos.edgeExif, photos.wideXMP}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + ".tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(done(photo, tiff, record), 0);
        const auto differing = fixtures::largeMetadataDiffers(photos, photo, tiff);
        std::printf("[ figures  ] extension %s: %s\n", stem.c_str(),
                    differing.empty() ? "as the source" : ::testing::PrintToString(differing).c_str());
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// Camera data exiv2's model does not hold, and blocks exiv2 refuses or
// misreads in their container, reach Done's TIFF as exiftool reads them in
// the source.
TEST(ExtensionMetadata, DoneKeepsCameraBlocksAsTheSourceHoldsThem) {
    fixtures::TempFolder folder;
    const fixtures::CameraBlockPhotos photos = fixtures::writeCameraBlockPhotos(folder);
    ASSERT_FALSE(photos.olympus.empty());
    for (const std::string& photo : {photos.olympus, photos.canon, photos.largePNG, photos.webp, photos.iptcJPEG}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + ".tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(done(photo, tiff, record), 0);
        const auto differing = fixtures::cameraBlockDiffers(photos, photo, tiff);
        std::printf("[ figures  ] extension %s: %s\n", stem.c_str(),
                    differing.empty() ? "as the source" : ::testing::PrintToString(differing).c_str());
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// Done screens XMP where the file keeps it, whatever its spelling: the TIFF
// keeps the photo's pixels and what is not left out, as exiftool reads it in
// the source.
TEST(ExtensionMetadata, DoneScreensXmpWhereTheFileKeepsItAndKeepsThePixels) {
    fixtures::TempFolder folder;
    const fixtures::XMPScreenPhotos photos = fixtures::writeXMPScreenPhotos(folder);
    ASSERT_FALSE(photos.around.empty());
    for (const std::string& photo : {photos.around, photos.trailing, photos.nowrap, photos.nodes, photos.compressed,
                                     photos.latin1, photos.utf16, photos.extension}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + "-done.tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(done(photo, tiff, record), 0);
        const auto differing = fixtures::xmpScreenDiffers(photos, photo, tiff);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// Done writes a TIFF that states the source's resolution, wherever the source
// stated it, and survives a ResolutionUnit without a value.
TEST(ExtensionMetadata, DoneStatesTheSourcesResolutionAndSurvivesAnUnreadableTag) {
    fixtures::TempFolder folder;
    const fixtures::ResolutionPhotos photos = fixtures::writeResolutionPhotos(folder);
    ASSERT_FALSE(photos.jfif300.empty());
    for (const std::string& photo :
         {photos.emptyUnitJPEG, photos.emptyUnitPNG, photos.jfif300, photos.phys300, photos.nonSquare}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + ".tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(done(photo, tiff, record), 0);
        const auto differing = fixtures::resolutionDiffers(photo, tiff);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        EXPECT_EQ(fixtures::exiftoolNumbers(tiff).count("IFD0:Make"),
                  fixtures::exiftoolNumbers(photo).count("IFD0:Make"));
    }
}

// Done keeps the XMP and IPTC beside a damaged EXIF block, as exiftool reads
// them in the source, and gives a web JPEG's TIFF no EXIF value from its XMP.
TEST(ExtensionMetadata, DoneKeepsTheBlocksBesideADamagedExifBlock) {
    fixtures::TempFolder folder;
    const fixtures::BlockDamagePhotos photos = fixtures::writeBlockDamagePhotos(folder);
    ASSERT_FALSE(photos.badJPEG.empty());
    for (const std::string& photo : {photos.badJPEG, photos.badPNG, photos.badWebP, photos.webJPEG}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + ".tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(done(photo, tiff, record), 0);
        const auto differing = fixtures::blockDamageDiffers(photos, photo, tiff);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        if (photo == photos.webJPEG) EXPECT_TRUE(fixtures::exifOtherThanTheProgramsOwn(tiff).empty());
    }
}

}  // namespace
