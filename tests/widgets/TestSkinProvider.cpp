/*
 * Answers requests from a map of names to sizes and colours, painting a new solid image each time
 * and counting requests for missing names too.
 */
#include "widgets/TestSkinProvider.h"

#include <cmath>

namespace vx::test {

void TestSkinProvider::setImage(const std::string& name, QSizeF points, QColor color) {
    images_[name] = {points, color};
}

void TestSkinProvider::remove(const std::string& name) { images_.erase(name); }

QImage TestSkinProvider::image(std::string_view name, double scale) const {
    ++requests_;
    // The lookup normalizes the name but setImage stores it as given, so names must be set in
    // their normalized form.
    auto it = images_.find(normalizedName(name));
    if (it == images_.end()) return {};
    // Scales above 1.5 give double pixels: 32 by 32 points become 64 by 64 pixels with a device
    // pixel ratio of 2.
    const double s = scale > 1.5 ? 2.0 : 1.0;
    QImage img(int(std::lround(it->second.points.width() * s)), int(std::lround(it->second.points.height() * s)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(it->second.color);
    img.setDevicePixelRatio(s);
    return img;
}

}  // namespace vx::test
