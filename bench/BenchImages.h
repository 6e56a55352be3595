#pragma once
// Photographs the benchmarks write for themselves.

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <string>
#include <vector>

// A width x height JPEG at quality 90, textured so that it compresses like a
// photograph rather than a flat field.
inline bool writeBenchJpeg(const std::string& path, int w, int h, int orientation = 1) {
    OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Orientation", orientation);
    spec.attribute("CompressionQuality", 90);
    spec.attribute("Make", "Quenara Labs");
    spec.attribute("Model", "Bench B1");
    spec.attribute("Exif:PhotographicSensitivity", 1600);
    std::vector<unsigned char> px(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                px[(std::size_t(y) * w + x) * 3 + c] = (unsigned char)((x / 3 + y / 5 + c * 40 + ((x * y) & 15)) & 255);
    auto out = OIIO::ImageOutput::create(path);
    return out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::UINT8, px.data()) && out->close();
}

// A 6000 x 4000 JPEG with orientation 6.
inline void writeBenchJpeg24MP(const std::string& path) { writeBenchJpeg(path, 6000, 4000, 6); }
