#include "ui/toolkit/artwork/ArtworkSkinProvider.h"

#include "platform/ResourceResolver.h"

namespace vx::ui {

QImage ArtworkSkinProvider::image(std::string_view name, double scale) const {
    const std::string base = normalizedName(name);
    const bool retina = scale > 1.5;
    const std::string file = "skins/" + base + (retina ? "@2x" : "");
    auto it = cache_.find(file);
    if (it != cache_.end()) return it->second;
    QImage img;
    if (auto path = ResourceResolver::pathForResource(file, "png")) {
        img.load(QString::fromStdString(*path));
        if (!img.isNull()) img.setDevicePixelRatio(retina ? 2.0 : 1.0);
    }
    // A missing image is remembered too: the lookup runs at every paint.
    cache_.emplace(file, img);
    return img;
}

}  // namespace vx::ui
