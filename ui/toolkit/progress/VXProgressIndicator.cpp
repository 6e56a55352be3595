/*
 * Runs a spinner from a timer: each tick steps the fin state, turns the fins' alphas into colours
 * and asks for a repaint, and painting draws either the fins or a determinate pie. The animating
 * flag and the timer are separate. Hiding stops the timer but keeps the flag, so showing resumes
 * the steps, while losing the parent or turning determinate ends the animation itself.
 */
#include "ui/toolkit/progress/VXProgressIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vx::ui {

// fins_ is declared before finColors_ and so is built first; the colour list needs its fin count
// here.
VXProgressIndicator::VXProgressIndicator(QWidget* parent) : VXView(parent), finColors_(size_t(fins_.numFins())) {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { updateFrame(); });
}

VXProgressIndicator::~VXProgressIndicator() { timer_.stop(); }

void VXProgressIndicator::startAnimation() {
    // A running spinner is left alone, so its head does not jump back to the start.
    if (!indeterminate_ || animating_) return;
    actuallyStartAnimation();
}

void VXProgressIndicator::stopAnimation() { actuallyStopAnimation(); }

void VXProgressIndicator::actuallyStartAnimation() {
    actuallyStopAnimation();
    animating_ = true;
    fins_.start();
    if (!displayedWhenStopped_) show();
    if (isVisible()) timer_.start();  // else showing it in a window starts the steps
}

void VXProgressIndicator::actuallyStopAnimation() {
    animating_ = false;
    if (!displayedWhenStopped_) hide();
    timer_.stop();
    update();
}

void VXProgressIndicator::updateFrame() {
    // The head takes the colour's own alpha: at 0.5, the fin it leaves shows 0.425 one step later.
    fins_.step(displayedWhenStopped_, color_.alphaF());
    recolourFins();
    update();
}

void VXProgressIndicator::recolourFins() {
    const auto& alphas = fins_.alphas();
    for (size_t i = 0; i < finColors_.size(); ++i) {
        QColor c = color_;
        c.setAlphaF(float(alphas[i]));
        finColors_[i] = c;
    }
}

void VXProgressIndicator::generateFinColorsStartAtPosition(int) {
    recolourFins();
    update();
}

void VXProgressIndicator::setStyle(int) {}

bool VXProgressIndicator::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // Placed in a shown window: the steps begin (a restart would hide and show again).
        if (animating_ && !timer_.isActive()) timer_.start();
        break;
    case QEvent::Hide:
        // animating_ stays set when something else hides the widget, so the next Show continues
        // from the same head.
        timer_.stop();
        break;
    case QEvent::ParentChange:
        // A move to another parent keeps the spin going; only ending up without one stops it.
        if (!parentWidget() && animating_) actuallyStopAnimation();
        break;
    default:
        break;
    }
    return VXView::event(event);
}

void VXProgressIndicator::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    recolourFins();
    update();
}

void VXProgressIndicator::setBackgroundColorFill(const QColor& color) {
    if (color == background_) return;
    background_ = color;
    update();
}

void VXProgressIndicator::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    update();
}

void VXProgressIndicator::setDisplayedWhenStopped(bool displayed) {
    displayedWhenStopped_ = displayed;
    // While the spinner runs its visibility is left alone; the setting is applied when it stops.
    if (!animating_) setVisible(displayed);
}

void VXProgressIndicator::setUsesThreadedAnimation(bool threaded) {
    if (threaded == threaded_) return;
    threaded_ = threaded;
    if (animating_) {
        actuallyStopAnimation();
        actuallyStartAnimation();
    }
}

void VXProgressIndicator::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    if (!indeterminate && animating_) actuallyStopAnimation();
    update();
}

void VXProgressIndicator::setDoubleValue(double value) {
    // Setting a value is enough to switch to the pie, and it ends a running spin.
    if (indeterminate_) setIndeterminate(false);
    value_ = value;
    update();
}

void VXProgressIndicator::setMaxValue(double max) {
    max_ = max;
    update();
}

void VXProgressIndicator::drawRect(QPainter& painter) {
    if (drawsBackground_) painter.fillRect(rect(), background_);
    const double size = std::min(width(), height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() * 0.5, height() * 0.5);
    // Qt is y down: flip so the fins turn counter-clockwise for positive angles as in model space.
    painter.scale(1, -1);
    if (indeterminate_) {
        const int n = fins_.numFins();
        for (int i = 0; i < n; ++i) {
            QColor c = color_;
            if (!animating_)
                c.setAlphaF(float(VXFinAnimation::kStoppedAlpha));
            else if (finColors_[size_t(i)].isValid())
                c = finColors_[size_t(i)];
            else
                c = Qt::transparent;
            // Lengths follow the shorter side: at 128 the pen is 11 wide and a fin runs from 30 to
            // 54 from the centre.
            QPen pen(c, size * 11.0 / 128.0, Qt::SolidLine, Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(0, size * 15.0 / 64.0), QPointF(0, size * 27.0 / 64.0));
            // The turns add up over the loop: with 12 fins each adds about 30 degrees, so fin 3
            // lies at about 90.
            painter.rotate(VXFinAnimation::kFullTurn / n * 180.0 / M_PI);  // counter-clockwise in the flipped space
        }
    } else {
        const double lw = size * 0.01 + 1;
        // Dividing by 2.1 instead of 2 leaves a margin: at size 100 the line is 2 wide and the
        // radius about 46.7, so the outer edge stays within 50.
        const double r = (size - lw) / 2.1;
        painter.setPen(QPen(color_, lw));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0, 0), r, r);
        // A value of 25 with a maximum of 100 sweeps 90 degrees; a maximum of 0 gives no sweep
        // instead of a division by zero.
        const double sweep = max_ != 0 ? 360.0 * value_ / max_ : 0.0;
        QPainterPath pie;
        pie.moveTo(0, 0);
        // From 12 o'clock clockwise by the sweep. Under the flip arcTo's angles are mirrored:
        // its -90 is 12 o'clock and a positive sweep turns clockwise.
        pie.arcTo(QRectF(-r, -r, 2 * r, 2 * r), -90, sweep);
        pie.closeSubpath();
        painter.fillPath(pie, color_);
    }
    painter.restore();
}

}  // namespace vx::ui
