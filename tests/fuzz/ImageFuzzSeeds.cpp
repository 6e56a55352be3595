// Writes the seed corpora of the image-loader fuzzer, one folder per format:
//   image_fuzz_seeds <folder>   → <folder>/jpeg, png, tiff, dng
// Small files with the parts the decoders parse: profiles, EXIF, tiles, strips.

#include "platform/ColorSpace.h"
#include "support/DngWriter.h"

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fills a w by h image with a fixed pattern and saves it through OpenImageIO, which picks the
// format from the path's extension. The pixels are handed over as floats and converted to `type`
// on writing. An empty `attributes` leaves the spec as constructed.
bool write(const std::string& path, int w, int h, int channels, OIIO::TypeDesc type,
           const std::function<void(OIIO::ImageSpec&)>& attributes) {
    OIIO::ImageSpec spec(w, h, channels, type);
    if (attributes) attributes(spec);
    std::vector<float> px(std::size_t(w) * h * channels);
    // 37 shares no factor with 256, so 256 samples in a row take 256 different levels: i = 6 gives
    // 222, i = 7 gives 259 % 256 = 3.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = float((i * 37) % 256) / 255.0f;
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, spec)) return false;
    // The result of close counts too, since a writer may put out its last bytes only then.
    return out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close();
}

void tagged(OIIO::ImageSpec& s) {
    const vx::Bytes icc = vx::ColorSpace::adobeRGB1998()->iccProfile();
    s.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(icc.size())), icc.data());
    s.attribute("Orientation", 6);
    s.attribute("Make", "Seed");
    s.attribute("ExposureTime", 0.01f);
    s.attribute("Exif:PhotographicSensitivity", 400);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    // The folders must exist before the first write, because opening an output file does not
    // create them.
    for (const char* f : {"jpeg", "png", "tiff", "dng"}) fs::create_directories(root / f);
    bool ok = true;
    // `&=` evaluates its right side whatever ok holds, so one failed seed does not keep the later
    // ones from being written; it only turns the exit code to 1.
    ok &= write((root / "jpeg/plain.jpg").string(), 32, 24, 3, OIIO::TypeDesc::UINT8, {});
    ok &= write((root / "jpeg/tagged.jpg").string(), 40, 16, 3, OIIO::TypeDesc::UINT8, tagged);
    ok &= write((root / "jpeg/grey.jpg").string(), 16, 16, 1, OIIO::TypeDesc::UINT8, {});
    ok &= write((root / "png/plain.png").string(), 32, 24, 3, OIIO::TypeDesc::UINT8, {});
    ok &= write((root / "png/tagged16.png").string(), 20, 12, 4, OIIO::TypeDesc::UINT16, tagged);
    ok &= write((root / "png/grey.png").string(), 16, 16, 1, OIIO::TypeDesc::UINT8, {});
    ok &= write((root / "tiff/strips.tif").string(), 32, 24, 3, OIIO::TypeDesc::UINT8, tagged);
    // 48 by 48 pixels in tiles of 16 make a grid of 3 by 3, nine whole tiles with none cut at the
    // edge.
    ok &= write((root / "tiff/tiles16.tif").string(), 48, 48, 3, OIIO::TypeDesc::UINT16, [](OIIO::ImageSpec& s) {
        s.tile_width = 16;
        s.tile_height = 16;
    });
    ok &= write((root / "tiff/float.tif").string(), 16, 16, 3, OIIO::TypeDesc::FLOAT, {});
    ok &= write((root / "tiff/lzw.tif").string(), 24, 24, 3, OIIO::TypeDesc::UINT8,
                [](OIIO::ImageSpec& s) { s.attribute("compression", "lzw"); });
    vx::test::DngSpec spec;
    ok &= vx::test::writeDng((root / "dng/flat.dng").string(),
                             vx::test::LinearImage::filled(32, 24, {0.3f, 0.4f, 0.2f}), spec)
              .ok();
    // The same spec is used again, so turned.dng differs from flat.dng in these two fields, its
    // size and its colour.
    spec.orientation = 6;
    spec.cfa = vx::test::CfaOrder::GBRG;
    ok &= vx::test::writeDng((root / "dng/turned.dng").string(),
                             vx::test::LinearImage::filled(24, 24, {0.6f, 0.2f, 0.1f}), spec)
              .ok();
    return ok ? 0 : 1;
}
