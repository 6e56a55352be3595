/*
 * Stores a progress fraction as given, NaN included, and limits it only when painting the fill
 * from the left edge. The engine reads and writes it through a small adapter that forwards to the
 * view.
 */
#include "ui/toolkit/progress/VXLineProgressView.h"

#include "engine/VXProgress.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vx::ui {

namespace {
class LineBar final : public VXProgressBar {
public:
    explicit LineBar(VXLineProgressView* view) : view_(view) {}
    double progress() const override { return view_ ? view_->progress() : 0.0; }
    void setProgress(double progress) override {
        if (view_) view_->setProgress(progress);
    }

private:
    // Turns null when the view is destroyed; an adapter still held then reads 0 and ignores
    // writes.
    QPointer<VXLineProgressView> view_;
};
}  // namespace

VXLineProgressView::VXLineProgressView(QWidget* parent) : VXView(parent) {}

double VXLineProgressView::drawnFraction(double progress) {
    // Tested first, because a clamp's comparisons are false for NaN and would let it through.
    if (std::isnan(progress)) return 1.0;
    return std::clamp(progress, 0.0, 1.0);
}

void VXLineProgressView::setProgress(double progress) {
    // NaN never equals itself, so a repeated NaN needs its own test to avoid a repaint.
    const bool same = progress == progress_ || (std::isnan(progress) && std::isnan(progress_));
    if (same) return;
    progress_ = progress;
    update();
}

void VXLineProgressView::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

std::shared_ptr<VXProgressBar> VXLineProgressView::progressBar() { return std::make_shared<LineBar>(this); }

void VXLineProgressView::drawRect(QPainter& painter) {
    const double w = width() * drawnFraction(progress_);
    if (w > 0) painter.fillRect(QRectF(0, 0, w, height()), color_);
}

}  // namespace vx::ui
