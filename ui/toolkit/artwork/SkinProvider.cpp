/*
 * Holds the one provider that the drawing code shares, and the name and size rules common to
 * providers. The slot starts with the artwork provider, and passing null puts a fresh one in it.
 */
#include "ui/toolkit/artwork/SkinProvider.h"

#include "ui/toolkit/artwork/ArtworkSkinProvider.h"
#include "ui/toolkit/artwork/SkinManifest.h"

namespace vx::ui {

namespace {
std::shared_ptr<SkinProvider>& slot() {
    // Allocated and never deleted, so the slot stays usable while other statics are destroyed at
    // exit.
    static auto* provider = new std::shared_ptr<SkinProvider>(std::make_shared<ArtworkSkinProvider>());
    return *provider;
}
}  // namespace

QSizeF SkinProvider::sizeOf(std::string_view name) const {
    const QImage img = image(name);
    if (!img.isNull()) return img.deviceIndependentSize();
    return SkinManifest::standard().sizeOf(normalizedName(name));
}

std::string SkinProvider::normalizedName(std::string_view name) {
    // A bare ".png" is left as it is, so stripping never produces an empty name.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") name.remove_suffix(4);
    return std::string(name);
}

std::shared_ptr<SkinProvider> SkinProvider::shared() { return slot(); }

void SkinProvider::setShared(std::shared_ptr<SkinProvider> provider) {
    slot() = provider ? std::move(provider) : std::make_shared<ArtworkSkinProvider>();
}

}  // namespace vx::ui
