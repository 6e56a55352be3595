#pragma once
// The diagnostic overlays drawn into a rendered preview, in place: the
// active layer's mask as a red tint, clipped highlights and shadows, the clip
// map of an effect dragged in alternate mode, and the hatched intensity zones.
// Class operations only; each fans the image's rows out and returns when they
// are done. Called on the image-processing queue.

#include "platform/Geometry.h"

#include <vector>

class VXCropDescription;
class VXImage;
class VXMask;

// A zone colour's red, green and blue components, 0..1.
struct VXZoneColor {
    float red = 0;
    float green = 0;
    float blue = 0;
};

class VXShowMaskEffect {
public:
    VXShowMaskEffect() = delete;

    // Tints the image towards red by the mask. The image shows the process
    // rectangle (source pixels, origin bottom-left) of the source cropped and
    // turned by the description (or uncropped without one), scaled to the
    // image. originalSize is not used.
    static void showMask(const VXMask& mask, VXImage& image, vx::Size originalSize, vx::Rect cropRect,
                         const VXCropDescription* cropDescription);

    // Bright pixels become (1, 1, 0, 0) and dark ones (1, 0, 0, 1), as asked.
    static void showClippedValuesShowHighlightsShadows(VXImage& image, bool showHighlights, bool shadows);

    // Every channel, alpha included, becomes 1 above the limit and 0 otherwise.
    static void showClippedValuesClipLimit(VXImage& image, float clipLimit);

    // Hatches the pixels whose luma falls in one of the listed zones with the
    // zone's colour; zone z of n colours holds the lumas nearest z / (n − 1).
    static void showIntensityLevels(VXImage& image, const std::vector<int>& levels,
                                    const std::vector<VXZoneColor>& colors);
};
