// The plug-in's hidden mode writes its result with the photo's metadata as
// the source holds it, whatever the photo's kind: every camera tag of the
// table in a JPEG, and the lens range (LensInfo) of a phone's HEIC and a
// camera's DNG in their TIFF results. Runs on a session bus of its own
// (PluginMetadataOnSessionBus).
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXPreset.h"
#include "shell/PluginHostHarness.h"
#include "support/BlockDamagePhotos.h"
#include "support/CameraBlockPhotos.h"
#include "support/LargeMetadataPhotos.h"
#include "support/LensPhotos.h"
#include "support/ResolutionPhotos.h"
#include "support/XMPScreenPhotos.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Each test is a host that starts the hidden mode on photos with the first
// factory preset and reads what it writes back.
class PluginMetadata : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (ctest runs these under dbus-run-session)";
        for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
            for (const auto& preset : group->presets())
                if (name.empty()) name = preset->name(), id = preset->presetID();
        ASSERT_FALSE(name.empty());
    }

    // One hidden run from `source` to `result`, which must end well, tell the
    // host and leave the result.
    void runHidden(const std::string& source, const std::string& result) {
        PluginHostHarness host(QString::fromStdString(result));
        const auto run =
            host.runProgram({"-VXPluginMode", "-VXImagePath", QString::fromStdString(source), "-VXSavePath",
                             QString::fromStdString(result), "-VXHideWindow", "YES", "-VXPresetName",
                             QString::fromStdString(name), "-VXPresetID", QString::fromStdString(id)});
        ASSERT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(host.waitFor(1)) << "the host was not told";
        ASSERT_TRUE(fs::exists(result));
    }

    std::string name, id;
};

TEST_F(PluginMetadata, TheHiddenModeWritesEveryCameraTagAndTheLensInfoOfEachKindOfPhoto) {
    fixtures::TempFolder folder;
    const fixtures::LensPhotos photos = fixtures::writeLensPhotos(folder);
    ASSERT_FALSE(photos.table.empty());

    struct Case {
        std::string source, result;
    };
    for (const Case& c : {Case{photos.table, folder / "table-result.jpg"},
                          Case{photos.heic, folder / "heic-result.tif"}, Case{photos.dng, folder / "dng-result.tif"}}) {
        SCOPED_TRACE(c.source);
        ASSERT_NO_FATAL_FAILURE(runHidden(c.source, c.result));
        if (c.source == photos.table) {
            const auto differing = fixtures::differingCameraTags(c.source, c.result);
            std::printf("[ figures  ] hidden plug-in: %zu of the table's %zu tags as the source's\n",
                        fixtures::cameraTags().size() - differing.size(), fixtures::cameraTags().size());
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        } else {
            EXPECT_EQ(fixtures::exiftoolExif(c.result)["LensInfo"], fixtures::LensPhotos::kLensInfo);
        }
    }
}

// The hidden mode's results (in the source's format) keep large metadata
// whole: the resolution, a long comment, extended XMP in a JPEG, EXIF beside
// IPTC and XMP; a packet beyond the limits is left out.
TEST_F(PluginMetadata, TheHiddenModeKeepsLargeMetadataAsEachResultsFormatHoldsIt) {
    fixtures::TempFolder folder;
    const fixtures::LargeMetadataPhotos photos = fixtures::writeLargeMetadataPhotos(folder);
    ASSERT_FALSE(photos.dpi300.empty());
    struct Case {
        std::string source, result;
    };
    for (const Case& c :
         {Case{photos.dpi300, folder / "dpi300-result.jpg"}, Case{photos.longComment, folder / "comment-result.tif"},
          Case{photos.extendedXMP, folder / "extended-result.jpg"}, Case{photos.edgeExif, folder / "edge-result.png"},
          Case{photos.wideXMP, folder / "wide-result.tif"}}) {
        SCOPED_TRACE(c.result);
        ASSERT_NO_FATAL_FAILURE(runHidden(c.source, c.result));
        const auto differing = fixtures::largeMetadataDiffers(photos, c.source, c.result);
        std::printf("[ figures  ] hidden plug-in %s: %s\n", fs::path(c.result).filename().c_str(),
                    differing.empty() ? "as the source" : ::testing::PrintToString(differing).c_str());
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// The hidden mode's results (in the source's format) keep camera data exiv2's
// model does not hold, and blocks exiv2 refuses or misreads in their
// container, as exiftool reads them in the source.
TEST_F(PluginMetadata, TheHiddenModeKeepsCameraBlocksAsTheSourceHoldsThem) {
    fixtures::TempFolder folder;
    const fixtures::CameraBlockPhotos photos = fixtures::writeCameraBlockPhotos(folder);
    ASSERT_FALSE(photos.olympus.empty());
    for (const std::string& source : {photos.olympus, photos.canon, photos.largePNG, photos.webp, photos.iptcJPEG}) {
        const fs::path path(source);
        const std::string result = folder / (path.stem().string() + "-result" + path.extension().string());
        SCOPED_TRACE(result);
        ASSERT_NO_FATAL_FAILURE(runHidden(source, result));
        const auto differing = fixtures::cameraBlockDiffers(photos, source, result);
        std::printf("[ figures  ] hidden plug-in %s: %s\n", fs::path(result).filename().c_str(),
                    differing.empty() ? "as the source" : ::testing::PrintToString(differing).c_str());
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// The hidden mode screens XMP where the file keeps it, whatever its
// spelling: each result (in the source's format) keeps the photo's pixels and
// what is not left out, as exiftool reads it in the source.
TEST_F(PluginMetadata, TheHiddenModeScreensXmpWhereTheFileKeepsItAndKeepsThePixels) {
    fixtures::TempFolder folder;
    const fixtures::XMPScreenPhotos photos = fixtures::writeXMPScreenPhotos(folder);
    ASSERT_FALSE(photos.around.empty());
    for (const std::string& source : {photos.around, photos.trailing, photos.nowrap, photos.nodes, photos.compressed,
                                      photos.latin1, photos.utf16, photos.extension}) {
        SCOPED_TRACE(source);
        const fs::path from(source);
        const std::string result = folder / (from.stem().string() + "-result" + from.extension().string());
        ASSERT_NO_FATAL_FAILURE(runHidden(source, result));
        const auto differing = fixtures::xmpScreenDiffers(photos, source, result);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// The hidden mode's results (in the source's format) state the source's
// resolution in each place their format has, and a ResolutionUnit without a
// value neither ends the program nor keeps the host from being told.
TEST_F(PluginMetadata, TheHiddenModeStatesTheSourcesResolutionAndSurvivesAnUnreadableTag) {
    fixtures::TempFolder folder;
    const fixtures::ResolutionPhotos photos = fixtures::writeResolutionPhotos(folder);
    ASSERT_FALSE(photos.jfif300.empty());
    for (const std::string& source :
         {photos.emptyUnitJPEG, photos.emptyUnitPNG, photos.jfif300, photos.phys300, photos.nonSquare}) {
        const std::string result = folder / ("result-" + fs::path(source).filename().string());
        SCOPED_TRACE(result);
        ASSERT_NO_FATAL_FAILURE(runHidden(source, result));
        const auto differing = fixtures::resolutionDiffers(source, result);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
}

// A photo whose EXIF block is damaged keeps its XMP and IPTC in the hidden
// mode's result, as exiftool reads them in the source; the host is told.
TEST_F(PluginMetadata, TheHiddenModeKeepsTheBlocksBesideADamagedExifBlock) {
    fixtures::TempFolder folder;
    const fixtures::BlockDamagePhotos photos = fixtures::writeBlockDamagePhotos(folder);
    ASSERT_FALSE(photos.badJPEG.empty());
    for (const std::string& source : {photos.badJPEG, photos.badPNG, photos.badWebP, photos.webJPEG}) {
        const fs::path path(source);
        const std::string result = folder / (path.stem().string() + "-result" + path.extension().string());
        SCOPED_TRACE(result);
        ASSERT_NO_FATAL_FAILURE(runHidden(source, result));
        const auto differing = fixtures::blockDamageDiffers(photos, source, result);
        EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        if (source == photos.webJPEG) EXPECT_TRUE(fixtures::exifOtherThanTheProgramsOwn(result).empty());
    }
}

}  // namespace
