#pragma once
// The program's own artwork: "skins/<name>.png" and "skins/<name>@2x.png"
// among the resources, written by the artwork generator from the manifest.
// Images are read on first use and kept. Main thread only.

#include "ui/toolkit/artwork/SkinProvider.h"

#include <map>

namespace vx::ui {

class ArtworkSkinProvider final : public SkinProvider {
public:
    QImage image(std::string_view name, double scale = 1.0) const override;

private:
    mutable std::map<std::string, QImage, std::less<>> cache_;
};

}  // namespace vx::ui
