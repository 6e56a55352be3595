#pragma once
// Photographs the benchmarks write for themselves.

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <string>
#include <vector>

// A 6000 x 4000 JPEG at quality 90 with orientation 6, textured so that it
// compresses like a photograph rather than a flat field.
inline void writeBenchJpeg24MP(const std::string& path) {
    const int w = 6000, h = 4000;
    OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Orientation", 6);
    spec.attribute("CompressionQuality", 90);
    std::vector<unsigned char> px(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                px[(std::size_t(y) * w + x) * 3 + c] = (unsigned char)((x / 3 + y / 5 + c * 40 + ((x * y) & 15)) & 255);
    auto out = OIIO::ImageOutput::create(path);
    out->open(path, spec);
    out->write_image(OIIO::TypeDesc::UINT8, px.data());
    out->close();
}
