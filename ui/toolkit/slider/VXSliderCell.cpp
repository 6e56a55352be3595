/*
 * Places and draws a slider's knob and bar from skin images. The image sizes are read at first use
 * into two process-wide variables, and the rectangle functions build on them. The variables have
 * no lock, so calls belong on one thread.
 */
#include "ui/toolkit/slider/VXSliderCell.h"

#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <limits>

namespace vx::ui {

namespace {
// Marks a size not read yet. Zero cannot serve, because it is what a missing image leaves, and
// that result is kept too.
constexpr double kUnread = std::numeric_limits<float>::max();
QSizeF knobSize_{kUnread, kUnread};
double sliderHeight_ = kUnread;
}  // namespace

QSizeF VXSliderCell::knobSize() {
    if (knobSize_.width() == kUnread) {
        const QSizeF s = SkinProvider::shared()->sizeOf("slider_thumb");
        knobSize_ = s.isValid() ? s : QSizeF(0, 0);
    }
    return knobSize_;
}

double VXSliderCell::sliderHeight() {
    if (sliderHeight_ == kUnread) {
        const QSizeF s = SkinProvider::shared()->sizeOf("amount_slider_center");
        sliderHeight_ = s.isValid() ? s.height() : 0;
    }
    return sliderHeight_;
}

void VXSliderCell::forgetImageSizes() {
    knobSize_ = QSizeF(kUnread, kUnread);
    sliderHeight_ = kUnread;
}

QRectF VXSliderCell::knobRect(double value, double minValue, double maxValue, double controlWidth, double knobAreaHeight) {
    const QSizeF knob = knobSize();
    double p = (value - minValue) / (maxValue - minValue);
    // An empty range divides by zero; the knob then goes to the left end. Values outside the range
    // are not clamped.
    if (!std::isfinite(p)) p = 0;
    // The knob keeps 6 points from either end: a knob 14 wide at the middle of a 120 wide control
    // gives round(0.5 * 94) + 6 = 53.
    const double x = std::round(p * (controlWidth - 12 - knob.width())) + 6;
    const double y = std::round((knobAreaHeight - knob.height()) * 0.5);
    return QRectF(x, y, knob.width(), knob.height());
}

void VXSliderCell::drawKnob(QPainter& painter, const QRectF& rect) {
    const QImage knob = SkinProvider::shared()->image("slider_thumb", painter.device()->devicePixelRatioF());
    if (!knob.isNull()) painter.drawImage(rect, knob);
}

QRectF VXSliderCell::barRect(const QRectF& r, double controlHeight) {
    const double h = sliderHeight();
    // Height 20 and a bar of 13 give 3.5, floored to 3.
    return QRectF(r.x(), std::floor((controlHeight - h) * 0.5), r.width(), h);
}

void VXSliderCell::drawBar(QPainter& painter, const QRectF& r, double controlHeight) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF bar = barRect(r, controlHeight);
    const QRectF inner = bar.adjusted(6, 5, -6, -5);
    QLinearGradient gradient(inner.topLeft(), inner.topRight());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, QColor::fromRgbF(0.82f, 0.82f, 0.82f));
    // Without a bar image the height is 0 and the inset makes it negative, so no gradient is
    // painted.
    if (inner.isValid()) painter.fillRect(inner, gradient);
    ThreePartDrawing::drawNamed(painter, bar, "amount_slider", false, painter.device()->devicePixelRatioF());
    painter.restore();
}

}  // namespace vx::ui
