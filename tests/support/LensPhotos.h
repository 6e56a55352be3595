#pragma once
// The photographs every writer of a result must take: a JPEG with the camera
// tags of the table (CameraTags.h), and a phone's HEIC and a camera's DNG
// with a lens-range tag (LensInfo) (four rationals), written with exiftool.

#include "support/CameraTags.h"
#include "support/DngWriter.h"
#include "support/HeifWriter.h"
#include "support/ImageFixtures.h"

#include <cstdlib>
#include <string>

namespace fixtures {

struct LensPhotos {
    std::string table, heic, dng;
    // The lens range (LensInfo) of the HEIC and the DNG, as exiftool reads it with -n.
    static constexpr const char* kLensInfo = "24 70 2.8 4";
};

// Empty paths when a photo cannot be written.
inline LensPhotos writeLensPhotos(const TempFolder& folder) {
    LensPhotos photos{folder / "table.jpg", folder / "lens.heic", folder / "lens.dng"};
    const bool written =
        writeImage(photos.table, 64, 48, 3, OIIO::TypeDesc::UINT8,
                   [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); }) &&
        writeCameraTags(photos.table) &&
        writeHEIC(photos.heic, 64, 48, 8, std::vector<std::uint16_t>(64 * 48 * 3, 120)).empty() &&
        vx::test::writeDng(photos.dng, vx::test::LinearImage::filled(64, 48, {0.4f, 0.5f, 0.3f}), {}) &&
        std::system(("exiftool -q -overwrite_original '-LensInfo=" + std::string(LensPhotos::kLensInfo) + "' '" +
                     photos.heic + "' '" + photos.dng + "'")
                        .c_str()) == 0;
    return written ? photos : LensPhotos{};
}

}  // namespace fixtures
