#pragma once
// Draws one manifest entry: the program's own artwork, made by code so that
// every image is ours and every size matches the manifest exactly. The
// generator (tools/skingen) writes the results as PNG at 1x and 2x.

#include "ui/toolkit/artwork/SkinManifest.h"

#include <QImage>

namespace vx::ui {

class ArtworkPainter {
public:
    // An image of entry.size × scale pixels with the given device pixel ratio.
    static QImage render(const SkinManifest::Entry& entry, double scale);
};

}  // namespace vx::ui
