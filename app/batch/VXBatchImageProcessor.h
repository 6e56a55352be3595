#pragma once
// Turns one source file into a finished image for batch processing: each file
// is loaded and rendered in a layer stack of its own, apart from any document,
// with the preset the editor would propose for the photo (automatic noise
// reduction), with a named preset, or with the defaults of a new layer ("None"),
// and handed back as an export bitmap with the source's metadata.
//
// process() blocks until the image is ready; the full-size render runs on the
// engine's image-processing queue. It activates presets on a layer, which the
// engine allows on the main thread only, so call it from the main thread. The
// fresh stack posts no notifications.

#include "engine/VXExportColorSpace.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <string>

// Keys of the batch settings dictionary.
extern const char kVXBatchSettingsPathAutoNoiseReduction[];    // "autoNoiseReduction"
extern const char kVXBatchSettingsNoiseReductionPresetName[];  // "noiseReductionPresetName"

class VXBatchImageProcessor {
public:
    struct Request {
        std::string imageUrl;
        bool isThumbnail = false;
        // The thumbnail box in points, or the output size limit in pixels.
        vx::Size imageSize;
        // False: the source as loaded, without noise reduction.
        bool shouldProcess = true;
        // 0 sRGB, 1 Adobe RGB, 2 ProPhoto.
        std::int64_t colorSpaceType = 0;
        vx::Dictionary imageProcessingSettings;
    };

    struct Result {
        std::shared_ptr<vx::Bitmap> image;
        // The source file's metadata, for the caller to write with the image.
        std::shared_ptr<const vx::Dictionary> properties;
        // The preset applied (empty: the defaults of a new layer).
        std::string presetName;
        // Whether the photo took the RAW groups' presets (VXPresetManager::isRawPhoto).
        bool isRaw = false;
    };

    // Registers the effect catalogue, which every layer is built from.
    VXBatchImageProcessor();

    // Thumbnails ask for the box times this factor in pixels; 1 without a screen.
    void setBackingScaleFactor(double factor) { backingScaleFactor_ = factor; }
    // Export depth of the result (8 or 16); 0 keeps the source's own, at most
    // the largest depth the output format holds.
    void setExportDepth(std::int64_t depth) { exportDepth_ = depth; }
    void setMaximumExportDepth(std::int64_t depth) { maximumExportDepth_ = depth; }

    // The finished image, or the reason there is none (an unreadable file, a
    // failed render).
    vx::Result<Result> process(const Request& request) const;

    // The image's colour-space type for a requested output colour space:
    // 0, 1, 2 become sRGB, Adobe RGB, ProPhoto; anything else the working space.
    static VXExportColorSpace colorSpaceTypeForRequest(std::int64_t requested);
    // The region delivered from an image of the given size, in its pixels: the
    // whole image; for a thumbnail, the wanted size limited to the image and
    // centred in it.
    static vx::Rect regionForRequest(vx::Size imageSize, vx::Size wanted, bool isThumbnail);
    // The preset name the settings ask for: empty with automatic noise
    // reduction or without a name.
    static std::string presetNameForSettings(const vx::Dictionary& settings);
    static bool isAutomaticForSettings(const vx::Dictionary& settings);
    // Whether a type identifier names a camera RAW format (it contains "raw").
    // Not the preset choice's answer: the RAW path leaves a decoded photo's type
    // empty, and VXPresetManager::isRawPhoto reads its camera record instead.
    static bool isRawTypeIdentifier(const std::string& typeIdentifier);

private:
    double backingScaleFactor_ = 1.0;
    std::int64_t exportDepth_ = 0;
    std::int64_t maximumExportDepth_ = 16;
};
