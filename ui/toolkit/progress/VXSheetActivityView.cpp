/*
 * Steps a frame counter from a timer and paints the matching spinner image centred in the view.
 * Starting and stopping only touch the timer, so a stopped spinner keeps its last frame and goes
 * on from there.
 */
#include "ui/toolkit/progress/VXSheetActivityView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>
#include <QTimerEvent>

#include <cstdio>

namespace vx::ui {

VXSheetActivityView::VXSheetActivityView(QWidget* parent) : VXView(parent) {
    const QSizeF size = SkinProvider::shared()->sizeOf("spinner00");
    resize(size.isValid() ? size.toSize() : QSize(16, 16));
}

void VXSheetActivityView::startAnimation() {
    // Integer division gives 83 ms a frame, so twelve frames take 996 ms. A running timer is left
    // alone, as restarting it would put off the next frame.
    if (!timer_.isActive()) timer_.start(1000 / kFrames, this);
}

void VXSheetActivityView::stopAnimation() { timer_.stop(); }

void VXSheetActivityView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return VXView::timerEvent(event);
    frame_ = (frame_ + 1) % kFrames;
    update();
}

void VXSheetActivityView::drawRect(QPainter& painter) {
    char name[16];
    std::snprintf(name, sizeof name, "spinner%02d", frame_);
    const QImage image = SkinProvider::shared()->image(name, devicePixelRatioF());
    if (image.isNull()) return;
    const QSizeF size = image.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
}

}  // namespace vx::ui
