// The extension's Done writes its TIFF with the photo's metadata as the
// source holds it: every camera tag of the table, and the lens specification
// of a JPEG, a phone's HEIC and a camera's DNG.

#include "support/CameraTags.h"
#include "support/DngWriter.h"
#include "support/HeifWriter.h"
#include "support/ImageFixtures.h"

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

TEST(ExtensionMetadata, DoneWritesEveryCameraTagAndTheLensSpecificationOfEachKindOfPhoto) {
    fixtures::TempFolder folder;
    const std::string table = folder / "table.jpg";
    ASSERT_TRUE(fixtures::writeImage(table, 64, 48, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); }));
    ASSERT_TRUE(fixtures::writeCameraTags(table));
    const std::string heic = folder / "lens.heic", dng = folder / "lens.dng";
    ASSERT_EQ(fixtures::writeHEIC(heic, 64, 48, 8, std::vector<std::uint16_t>(64 * 48 * 3, 120)), "");
    ASSERT_TRUE(vx::test::writeDng(dng, vx::test::LinearImage::filled(64, 48, {0.4f, 0.5f, 0.3f}), {}));
    ASSERT_EQ(run("exiftool -q -overwrite_original '-LensInfo=24 70 2.8 4' " + quoted(heic) + " " + quoted(dng)), 0);

    for (const std::string& photo : {table, heic, dng}) {
        SCOPED_TRACE(photo);
        const std::string stem = fs::path(photo).stem().string();
        const std::string tiff = folder / (stem + ".tiff"), record = folder / (stem + ".plist");
        ASSERT_EQ(run(std::string("QT_QPA_PLATFORM=offscreen ") + QUENARA_EXTENSION_BINARY + " " + quoted(photo) + " " +
                      quoted(tiff) + " " + quoted(record) + " --done >/dev/null 2>&1"),
                  0);
        ASSERT_TRUE(fs::exists(tiff));
        const auto differing = fixtures::differingCameraTags(photo, tiff);
        if (photo == table) {
            std::printf("[ figures  ] extension: %zu of the table's %zu tags as the source's\n",
                        fixtures::cameraTags().size() - differing.size(), fixtures::cameraTags().size());
            EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
        } else {
            EXPECT_EQ(fixtures::exiftoolExif(tiff)["LensInfo"], "24 70 2.8 4");
        }
    }
}

}  // namespace
