/*
 * Draws the thumb image at its own size in the lower-left corner, raised by kImageY; the slider
 * view places this view lower by the same amount, so the image lands on the model's thumb frame.
 */
#include "ui/toolkit/slider/VXSliderThumbView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace vx::ui {

VXSliderThumbView::VXSliderThumbView(QWidget* parent) : VXView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXSliderThumbView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
}

void VXSliderThumbView::drawRect(QPainter& p) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the image is asked for at scale 1.
    const QImage thumb = SkinProvider::shared()->image("slider_thumb", screen ? screen->devicePixelRatio() : 1.0);
    if (thumb.isNull()) return;
    const QSizeF s = thumb.deviceIndependentSize();
    p.drawImage(qtRectFromModel(QRectF(0, kImageY, s.width(), s.height())), thumb);
}

}  // namespace vx::ui
