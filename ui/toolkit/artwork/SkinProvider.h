#pragma once
// Named images ("slider_thumb", "paging_active", "spinner07"). Views ask the
// shared provider by name whenever they draw; a trailing ".png" is ignored.
// A name with no image gives a null QImage: every drawing path accepts one
// (it draws nothing there) and falls back to the manifest for sizes.
//
// Images carry a device pixel ratio, so deviceIndependentSize() is their size
// in points whatever the screen scale. Tests install a provider of their own
// (solid images of chosen sizes); the application uses ArtworkSkinProvider.

#include <QImage>
#include <QSizeF>

#include <memory>
#include <string>
#include <string_view>

namespace vx::ui {

class SkinProvider {
public:
    virtual ~SkinProvider() = default;

    // The image for the screen scale (1 or 2); null when there is none.
    virtual QImage image(std::string_view name, double scale = 1.0) const = 0;
    // Size in points: the image's, else the manifest's; invalid when neither knows it.
    virtual QSizeF sizeOf(std::string_view name) const;

    static std::string normalizedName(std::string_view name);

    static std::shared_ptr<SkinProvider> shared();
    // Null restores the artwork provider.
    static void setShared(std::shared_ptr<SkinProvider> provider);
};

}  // namespace vx::ui
