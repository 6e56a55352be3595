/*
 * Paints one line of text inside a fixed margin and measures it with the widget's own font. The
 * setters only request a repaint, so a caller that changes the text or font must call sizeToFit
 * itself if the width should follow.
 */
#include "ui/toolkit/slider/VXSliderTextField.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vx::ui {

namespace {
constexpr double kMargin = 2;  // on either side of the text
}

VXSliderTextField::VXSliderTextField(QWidget* parent) : VXView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXSliderTextField::setStringValue(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void VXSliderTextField::setTextColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void VXSliderTextField::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void VXSliderTextField::setShadow(bool shadow) {
    if (shadow == shadow_) return;
    shadow_ = shadow;
    update();
}

double VXSliderTextField::widthOfText(const QString& text) const { return QFontMetricsF(font()).horizontalAdvance(text); }

// Rounded up so that the last glyph is not cut: a text 30.2 wide needs 35.
double VXSliderTextField::fittingWidth() const { return std::ceil(widthOfText(text_)) + 2 * kMargin; }

void VXSliderTextField::sizeToFit() {
    QRectF f = modelFrame();
    f.setWidth(fittingWidth());
    setModelFrame(f);
}

void VXSliderTextField::drawRect(QPainter& p) {
    if (text_.isEmpty()) return;
    const QRectF r = QRectF(rect()).adjusted(kMargin, 0, -kMargin, 0);
    // Only the horizontal part of the alignment is used; the text is always centred vertically.
    const int flags = int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setFont(font());
    // The shadow goes first so that the text covers it. These are widget coordinates with y down,
    // so adding 1 moves it down.
    if (shadow_) {
        p.setPen(Qt::black);
        p.drawText(r.translated(1, 1), flags, text_);
    }
    p.setPen(color_);
    p.drawText(r, flags, text_);
}

}  // namespace vx::ui
