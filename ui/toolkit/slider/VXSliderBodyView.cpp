/*
 * Paints the slider's track from back to front: the three images, the gradient line, the value
 * fill, then the notch. VXSliderDrawing decides from the label, the colour count and the default
 * position which of these apply and what shape they take. Rectangles are worked out in model space
 * and converted with qtRectFromModel just before they are painted.
 */
#include "ui/toolkit/slider/VXSliderBodyView.h"

#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"
#include "ui/toolkit/slider/VXSliderDrawing.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace vx::ui {

VXSliderBodyView::VXSliderBodyView(QWidget* parent) : VXView(parent) {
    // The track lies under the pointer but leaves mouse events to its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXSliderBodyView::setSliderValue(double value) {
    if (value == sliderValue_) return;
    sliderValue_ = value;
    update();
}

QRectF VXSliderBodyView::workFrame() const {
    // Taken from the frame, not the bounds, so the result is in the parent's space: a frame at x
    // 10, 100 wide, gives 11 to 109.
    const QRectF f = modelFrame();
    return QRectF(f.x() + 1, f.y(), f.width() - 2, f.height());
}

double VXSliderBodyView::backingScaleFactor() const {
    // Zero or less means that no scale was injected.
    if (scale_ > 0) return scale_;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void VXSliderBodyView::drawLineWithFrame(QPainter& p, const QRectF& frame, double) const {
    double radius = 3;
    const QRectF r = qtRectFromModel(VXSliderDrawing::gradientLineRect(frame, backingScaleFactor(), &radius));
    QLinearGradient gradient(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    const std::size_t n = colors_.size();
    // Stops are spread evenly, three colours at 0, 0.5 and 1. A single colour goes to 0, which
    // avoids dividing by zero.
    for (std::size_t i = 0; i < n; ++i) gradient.setColorAt(n > 1 ? double(i) / double(n - 1) : 0.0, colors_[i]);
    // Nothing beyond the ends: the clip is the rounded rectangle itself.
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.save();
    // Intersecting keeps the clip to the bounds that drawRect has already set.
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(r, gradient);
    p.restore();
}

void VXSliderBodyView::drawRect(QPainter& p) {
    const auto skins = SkinProvider::shared();
    const double scale = backingScaleFactor();
    const QRectF b = modelBounds();
    // Filled in before drawsGradientLine is asked, since it is given the colour count.
    if (colors_.empty()) colors_ = VXSliderDrawing::defaultColors();
    p.save();
    p.setClipRect(qtRectFromModel(b));
    ThreePartDrawing::draw(p, qtRectFromModel(b), skins->image("slider_left", scale), skins->image("slider_center", scale),
                           skins->image("slider_right", scale));
    if (VXSliderDrawing::drawsGradientLine(label_, colors_.size())) drawLineWithFrame(p, b.adjusted(2, 2, -2, -2));
    const bool colorSlider = VXSliderDrawing::isColorSlider(label_);
    const double v = sliderValue_, d = defaultNormalized_;
    // At the default position there is nothing to fill.
    if (v != d && showsValueWithColor_ && !colorSlider) {
        const QRectF fill = qtRectFromModel(VXSliderDrawing::fillRect(b, v, d));
        if (VXSliderDrawing::fillIsRounded(d)) {
            QPainterPath path;
            path.addRoundedRect(fill, 2.5, 2.5);
            p.fillPath(path, VXSliderDrawing::fillColor());
        } else {
            p.fillRect(fill, VXSliderDrawing::fillColor());
        }
    }
    // The clip to the bounds ends here, so it does not apply to the notch.
    p.restore();
    if (!colorSlider && showsNotch_) {
        const QImage notch = skins->image("slider_notch", scale);
        if (!notch.isNull()) {
            const QSizeF n = notch.deviceIndependentSize();
            // Floored to a whole point: a centre of 50 and a notch 5 wide give 47.5, so x is 47.
            const QRectF at(std::floor(b.center().x() - n.width() * 0.5), b.bottom() - n.height() - 1, n.width(), n.height());
            p.drawImage(qtRectFromModel(at), notch);
        }
    }
}

}  // namespace vx::ui
