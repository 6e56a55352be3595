#pragma once
// The contents of an image layer: one picture of the whole image in display
// colours, with a pyramid of halvings made once, so that painting a reduced
// picture samples a level close to the size shown instead of skipping pixels
// of the full one.

#include <QImage>

#include <memory>
#include <vector>

namespace vx {
struct Bitmap;
}

namespace vx::canvas {

class CanvasPicture {
public:
    explicit CanvasPicture(QImage image);
    // An 8-bit RGB or RGBX bitmap, top row first; null when it is not one.
    static std::shared_ptr<const CanvasPicture> fromBitmap(const vx::Bitmap& bitmap);

    int width() const { return levels_.empty() ? 0 : levels_.front().width(); }
    int height() const { return levels_.empty() ? 0 : levels_.front().height(); }
    const QImage& image() const { return levels_.front(); }
    const std::vector<QImage>& levels() const { return levels_; }
    // The smallest level at least `deviceWidth` × `deviceHeight` pixels (the
    // full picture when it is magnified).
    const QImage& levelForSize(double deviceWidth, double deviceHeight) const;

    // Half of an RGB32 image, each pixel the mean of a 2 × 2 block (an odd
    // last row or column is averaged with itself).
    static QImage halved(const QImage& image);

private:
    std::vector<QImage> levels_;
};

}  // namespace vx::canvas
