/*
 * Cycles images by working out the frame from elapsed time at each paint. The timer only asks for
 * repaints, so a late or lost tick does not slow the cycle. A fixed time, once set, stands in for
 * the clock.
 */
#include "ui/toolkit/progress/VXImageSequenceView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>

#include <cmath>

namespace vx::ui {

VXImageSequenceView::VXImageSequenceView(std::vector<std::string> frames, int periodMs, QWidget* parent)
    : VXView(parent), frames_(std::move(frames)), period_(std::max(1, periodMs)) {
    clock_.start();
    const int n = std::max<int>(1, int(frames_.size()));
    timer_.setInterval(std::max(1, period_ / n));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(); });
    timer_.start();
}

int VXImageSequenceView::frameAt(qint64 ms) const {
    if (frames_.empty()) return -1;
    const qint64 n = qint64(frames_.size());
    // With 5 frames and a period of 500, 1230 ms leaves 230, and 230 * 5 / 500 gives frame 2. The
    // remainder stays below the period, so the index stays below n.
    return int(((ms % period_) * n) / period_);
}

void VXImageSequenceView::setCurrentTime(qint64 ms) {
    timeOverride_ = ms;
    update();
}

QRectF VXImageSequenceView::frameRect() const {
    if (frames_.empty()) return {};
    QSizeF s = SkinProvider::shared()->sizeOf(frames_.back());
    if (!s.isValid()) return {};
    return QRectF(std::round((width() - s.width()) * 0.5), std::round((height() - s.height()) * 0.5), s.width(),
                  s.height());
}

void VXImageSequenceView::drawRect(QPainter& painter) {
    const int f = currentFrame();
    if (f < 0) return;
    const QImage img = SkinProvider::shared()->image(frames_[size_t(f)], devicePixelRatioF());
    const QRectF r = frameRect();
    if (!img.isNull() && r.isValid()) painter.drawImage(qtRectFromModel(r), img);
}

}  // namespace vx::ui
