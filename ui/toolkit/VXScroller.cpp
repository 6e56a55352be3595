/*
 * Paints a scroll bar from skin images while Qt keeps doing the scrolling and the knob geometry.
 * Each paint draws the slot, asks the style for the system knob, and narrows that rectangle to the
 * skin's thumb width. The widths come from a process-wide cache shared by all scrollers, which has
 * to be reset when the skin changes.
 */
#include "ui/toolkit/VXScroller.h"

#include "ui/toolkit/QImageRotation.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <limits>

namespace vx::ui {

namespace {
// Marks a width as not measured yet. The float maximum converts to double exactly, so comparing
// with == is reliable.
constexpr double kUnmeasured = std::numeric_limits<float>::max();
double gBackWidth = kUnmeasured;
double gThumbWidth = kUnmeasured;
}  // namespace

VXScroller::VXScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void VXScroller::getBackWidth(double* backWidth, double* thumbWidth) {
    auto skins = SkinProvider::shared();
    if (gBackWidth == kUnmeasured) gBackWidth = skins->sizeOf("scroller_back").width();
    if (gThumbWidth == kUnmeasured) gThumbWidth = skins->sizeOf("scroller_center").width();
    if (backWidth) *backWidth = gBackWidth;
    if (thumbWidth) *thumbWidth = gThumbWidth;
}

void VXScroller::forgetMeasuredWidths() { gBackWidth = gThumbWidth = kUnmeasured; }

QImage VXScroller::properImageWithName(std::string_view name) const {
    QImage image = SkinProvider::shared()->image(name, devicePixelRatioF());
    // The skin images are drawn for a vertical bar, so a horizontal one needs them turned.
    return isVertical() ? image : QImageRotation::imageRotated(image, 90);
}

// Expects the size of the image as already turned: a horizontal slot takes its thickness from the
// image's height, not its width.
QRectF VXScroller::slotRect(QRectF bounds, bool vertical, QSizeF backImage) {
    if (vertical) return {0, bounds.y(), backImage.width(), bounds.height()};
    return {bounds.x(), offsetForMacVersion(), bounds.width(), backImage.height()};
}

// Keeps the system knob's place and length along the bar and replaces its extent across it. With a
// slot of 15 and a thumb of 7, the knob starts (15 - 7) / 2 = 4 units in.
QRectF VXScroller::knobRect(QRectF systemKnob, bool vertical, double backWidth, double thumbWidth) {
    const double d = (backWidth - thumbWidth) * 0.5;
    if (vertical) return {d, systemKnob.y(), thumbWidth, systemKnob.height()};
    return {systemKnob.x(), d + offsetForMacVersion(), systemKnob.width(), thumbWidth};
}

QSize VXScroller::sizeHint() const {
    const QSize base = QScrollBar::sizeHint();
    const int slot = int(scrollerWidthForControlSize());
    if (slot <= 0) return base;
    // Goes by Qt's orientation, because isVertical() depends on the size that this hint helps to
    // decide.
    return orientation() == Qt::Vertical ? QSize(slot, base.height()) : QSize(base.width(), slot);
}

void VXScroller::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool vertical = isVertical();
    // Model rectangles across the bar are symmetric, so they read the same in Qt's y-down space.
    const QImage back = properImageWithName("scroller_back");
    if (!back.isNull())
        p.drawImage(slotRect(rect(), vertical, QSizeF(back.size()) / back.devicePixelRatio()), back);

    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect system = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    // With nothing to scroll only the slot, painted above, is shown.
    if (system.isEmpty() || maximum() == minimum()) return;
    double backW = 0, thumbW = 0;
    getBackWidth(&backW, &thumbW);
    const QRectF knob = knobRect(system, vertical, backW, thumbW);
    ThreePartDrawing::draw(p, knob, properImageWithName("scroller_top"), properImageWithName("scroller_center"),
                           properImageWithName("scroller_bottom"), vertical);
}

}  // namespace vx::ui
