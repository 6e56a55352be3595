/*
 * Builds the choices of the two popovers and draws their pictograms. An item's type selects which
 * part of its description counts: the guides type or the aspect ratio. image() picks a size and a
 * grid from that, and the drawing paths meet in imageForRatioWithSizeAndPoints, which paints the
 * frame and four lines. Nothing is cached, so a changed description shows in the next image()
 * call.
 */
#include "ui/canvas/crop/VXCropRatioItem.h"

#include "engine/VXCropDescription.h"
#include "platform/qt/QtLocalization.h"

#include <QPainter>

#include <cmath>

namespace vx::ui {

namespace {

// Halves away from zero.
double roundHalfAway(double v) { return std::round(v); }

// Exact comparison suffices for the special ratios, because the items are given those very
// constants.
bool isRatio(vx::Size a, vx::Size b) { return a.width == b.width && a.height == b.height; }

}  // namespace

// The description is never null: the setter replaces null with a fresh one too, and image() relies
// on it.
VXCropRatioItem::VXCropRatioItem() : cropDescription_(std::make_shared<VXCropDescription>()) {}

void VXCropRatioItem::setCropDescription(std::shared_ptr<VXCropDescription> description) {
    cropDescription_ = description ? std::move(description) : std::make_shared<VXCropDescription>();
}

QColor VXCropRatioItem::lineColor() { return QColor::fromRgbF(0.4157f, 0.4157f, 0.4157f, 1.0f); }
QColor VXCropRatioItem::fillColor() { return QColor::fromRgbF(0.1922f, 0.1922f, 0.1922f, 1.0f); }

QSizeF VXCropRatioItem::sizeOfImage() const { return cropRatioType_ == Ratio ? QSizeF(32, 32) : QSizeF(50, 50); }

QImage VXCropRatioItem::image() const {
    // Guides type 1 draws the golden ratio; other values draw the thirds.
    if (cropRatioType_ == Guides) return cropDescription_->guidesType() == 1 ? imageForGoldenRatio() : imageForRuleOfThirds();
    const vx::Size ratio = cropDescription_->aspectRatio();
    // These two stand for no fixed proportions that could be drawn. The null image also tells the
    // popover to leave the title unshifted.
    if (isRatio(ratio, VXAspectRatioOriginal) || isRatio(ratio, VXAspectRatioFreeform)) return {};
    return imageForRatio();
}

QImage VXCropRatioItem::imageForRuleOfThirds() const { return imageForThirdsWithSize(sizeOfImage()); }
QImage VXCropRatioItem::imageForGoldenRatio() const { return imageForRatioWithSize(sizeOfImage()); }

// The longer side fills the box and the other is scaled and rounded: in the box of 32, 16 : 9
// gives 32 by 18 and 3 : 2 gives 32 by 21. A square takes the second return and stays 32 by 32.
QSizeF VXCropRatioItem::ratioImageSize() const {
    const QSizeF s = sizeOfImage();
    const vx::Size r = cropDescription_->aspectRatio();
    if (r.width > r.height) return {s.width(), roundHalfAway(s.width() * r.height / r.width)};
    return {roundHalfAway(r.width / r.height * s.height()), s.height()};
}

QImage VXCropRatioItem::imageForRatio() const { return imageForThirdsWithSize(ratioImageSize()); }

// Gives the farther line of each pair; gridImage mirrors it. For 50 points, 33.3 rounds to 33 and
// the line sits at 32.5, its mirror at 17.5.
VXCropRatioItem::Grid VXCropRatioItem::thirdsGrid(QSizeF size) {
    return {roundHalfAway(2 * size.width() / 3) - 0.5, roundHalfAway(2 * size.height() / 3) - 0.5};
}

VXCropRatioItem::Grid VXCropRatioItem::goldenGrid(QSizeF size) {
    return {roundHalfAway(size.width() / 2) - 5.5, roundHalfAway(size.height() / 2) + 5.5};
}

QImage VXCropRatioItem::imageForThirdsWithSize(QSizeF size) { return gridImage(size, thirdsGrid(size)); }
QImage VXCropRatioItem::imageForRatioWithSize(QSizeF size) { return gridImage(size, goldenGrid(size)); }

// One x and one y describe the whole grid, as the second line of each pair is the first reflected
// about the centre.
QImage VXCropRatioItem::gridImage(QSizeF size, Grid g) {
    const double w = size.width(), h = size.height();
    return imageForRatioWithSizeAndPoints(size, {0, g.y}, {0, h - g.y}, {w, g.y}, {w, h - g.y}, {g.x, 0},
                                          {w - g.x, 0}, {g.x, h}, {w - g.x, h});
}

QImage VXCropRatioItem::imageForRatioWithSizeAndPoints(QSizeF size, QPointF leftTop, QPointF leftBottom,
                                                       QPointF rightTop, QPointF rightBottom, QPointF topLeft,
                                                       QPointF topRight, QPointF bottomLeft, QPointF bottomRight) {
    const int w = int(size.width()), h = int(size.height());
    // Sizes are cut to whole pixels first, so a side below 1 gives a null image and no painter is
    // opened on it.
    if (w <= 0 || h <= 0) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(lineColor());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The image was filled with the line colour, so insetting the fill by one pixel leaves the
    // border.
    p.fillRect(QRectF(1, 1, w - 2, h - 2), fillColor());
    // One-point segments on pixel centres, drawn as the pixel runs they cover
    // (aliased line rasterisation would pick a row on its own at .5).
    auto segment = [&](QPointF a, QPointF b) {
        // Segments must be level or upright: one whose ends differ in y is drawn as a vertical run
        // at a's x. In a height of 50, a level line at 32.5 becomes 17.5 from the top and fills
        // row 17.
        if (a.y() == b.y()) {
            const double y = h - a.y();  // model y up to image rows
            p.fillRect(QRectF(std::min(a.x(), b.x()), std::floor(y), std::abs(b.x() - a.x()), 1), lineColor());
        } else {
            // With y pointing up, the higher end gives the first row to fill.
            p.fillRect(QRectF(std::floor(a.x()), h - std::max(a.y(), b.y()), 1, std::abs(b.y() - a.y())), lineColor());
        }
    };
    segment(leftTop, rightTop);
    segment(leftBottom, rightBottom);
    segment(topLeft, bottomLeft);
    segment(topRight, bottomRight);
    return image;
}

std::vector<std::shared_ptr<VXCropRatioItem>> VXCropRatioItem::itemsForRatioPopover() {
    std::vector<std::shared_ptr<VXCropRatioItem>> items;
    auto add = [&](QString title, vx::Size ratio) {
        auto item = std::make_shared<VXCropRatioItem>();
        item->setCropRatioType(Ratio);
        item->setTitle(title);
        item->cropDescription()->setAspectRatio(ratio);
        items.push_back(item);
    };
    // The title is made from the numbers, such as "16 : 9", so it needs no translation. With Free
    // and Original there are six items, two full rows in the ratio popover's three columns.
    for (vx::Size r : {vx::Size{1, 1}, vx::Size{3, 2}, vx::Size{4, 3}, vx::Size{16, 9}})
        add(QString::asprintf("%i : %i", int(r.width), int(r.height)), r);
    add(vx::localized("Free"), VXAspectRatioFreeform);
    add(vx::localized("Original"), VXAspectRatioOriginal);
    return items;
}

std::vector<std::shared_ptr<VXCropRatioItem>> VXCropRatioItem::itemsForGuidesPopover() {
    std::vector<std::shared_ptr<VXCropRatioItem>> items;
    auto add = [&](const char* key, std::int32_t guides) {
        auto item = std::make_shared<VXCropRatioItem>();
        item->setCropRatioType(Guides);
        item->setTitle(vx::localized(key));
        item->cropDescription()->setGuidesType(guides);
        items.push_back(item);
    };
    // The number must agree with the test in image(), and it is what a choice writes into the
    // edited description.
    add("Golden Ratio", 1);
    add("Rule of Thirds", 0);
    return items;
}

}  // namespace vx::ui
