#pragma once
// The program's own artwork: "skins/<name>.png" and "skins/<name>@2x.png"
// among the resources, written by the artwork generator from the manifest.
// Images are read on first use and kept. Main thread only, but for the
// read-ahead, which reads the manifest's images on a thread of its own.

#include "ui/toolkit/artwork/SkinProvider.h"

#include <map>

namespace vx::ui {

class ArtworkSkinProvider final : public SkinProvider {
public:
    QImage image(std::string_view name, double scale = 1.0) const override;

    // Starts reading every image of the manifest for a screen scale on a
    // thread of its own, so that the first window finds most of its images
    // read: they would otherwise cost its main thread the scan of Qt's image
    // plug-ins and a few dozen decodes while the window is made. An image
    // asked for before the thread has read it is read where it is asked for.
    // The thread stops and is joined when the application goes. From the
    // main thread, once the application exists; the first call counts.
    static void readAhead(double scale);

private:
    mutable std::map<std::string, QImage, std::less<>> cache_;
};

}  // namespace vx::ui
