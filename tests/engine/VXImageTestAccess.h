#pragma once
// Lets tests make camera RAW images, set a decoded source's description and
// pin the swap clock.

#include "engine/VXImage.h"

#include <array>
#include <string>

struct VXImageTestAccess {
    static void setCamData(VXImage& image, const CamData& camData) { image.camData_ = camData; }
    static void setSwapClock(double (*clock)()) { VXImage::swapClock = clock; }
    static double (*swapClock())() { return VXImage::swapClock; }
    static void setOriginal(VXImage& image, std::int64_t bits, std::uint32_t alphaInfo) {
        image.originalBitsPerComponent_ = bits;
        image.originalAlphaInfo_ = alphaInfo;
    }
    // The description a decoder would have given the image.
    static void setSource(VXImage& image, vx::Dictionary properties, std::optional<std::string> type,
                          std::shared_ptr<const vx::ColorSpace> originalColorSpace, bool isRawImage,
                          const ExifData& exif) {
        image.imageProperties_ = std::make_shared<const vx::Dictionary>(std::move(properties));
        image.type_ = std::move(type);
        image.originalColorSpace_ = std::move(originalColorSpace);
        image.isRawImage_ = isRawImage;
        image.exifData_ = exif;
    }
    static void setExifData(VXImage& image, const ExifData& exif) { image.exifData_ = exif; }
    // The RAW road on a file with an overridden size: "loaded", "failed" or "not opened".
    static std::string loadRaw(VXImage& image, const std::string& path, vx::Size overridenSize) {
        switch (image.loadWithRawDecoder(&path, nullptr, overridenSize)) {
        case VXImage::RawLoad::Loaded: return "loaded";
        case VXImage::RawLoad::Failed: return "failed";
        case VXImage::RawLoad::NotOpened: break;
        }
        return "not opened";
    }
    // The RAW road on this process's own decoder, as the decoder process runs it.
    static bool loadRawHere(VXImage& image, const std::string& path, vx::Size overridenSize) {
        return image.loadWithRawDecoderHere(&path, nullptr, 0, overridenSize) == VXImage::RawLoad::Loaded;
    }
    // The same: "loaded", "failed: " and the user's words for it (if any), or "not opened".
    static std::string loadRawHereSaying(VXImage& image, const std::string& path) {
        vx::Error error;
        switch (image.loadWithRawDecoderHere(&path, nullptr, 0, {}, &error)) {
        case VXImage::RawLoad::Loaded: return "loaded";
        case VXImage::RawLoad::Failed: return "failed: " + error.localizedDescription();
        case VXImage::RawLoad::NotOpened: break;
        }
        return "not opened";
    }
    // A RAW-marked image: the neutral record with another as-shot temperature.
    static void makeRaw(VXImage& image) {
        CamData c = VXNeutralCamData();
        c.default_temperature = 5000;
        image.camData_ = c;
    }
};

// A width × height image whose pixel (x, y) (rows top-down) is (a, r, g, b) = f(x, y).
template <class F>
std::shared_ptr<VXImage> makeImage(std::uint64_t width, std::uint64_t height, F f) {
    auto image = std::make_shared<VXImage>(width, height);
    float* p = image->data();
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            std::array<float, 4> v = f(x, y);
            for (int l = 0; l < 4; ++l) p[(y * width + x) * 4 + l] = v[std::size_t(l)];
        }
    return image;
}

inline const float* pixelAt(const VXImage& image, std::uint64_t x, std::uint64_t y) {
    return image.data() + (y * image.imageWidth() + x) * 4;
}
