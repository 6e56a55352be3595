#pragma once
// A thin line filled to the finished fraction: the display of the engine's
// background progress. It draws the fraction clamped to 0..1, and a fraction
// that is not a number (a render answered wholly from the cache divides by a
// maximum of 0) counts as done, so such a render shows a full bar once.

#include "ui/toolkit/VXView.h"

#include <QColor>

#include <memory>

class VXProgressBar;

namespace vx::ui {

class VXLineProgressView : public VXView {
public:
    explicit VXLineProgressView(QWidget* parent = nullptr);

    double progress() const { return progress_; }
    // Redisplays only when the value changed.
    void setProgress(double progress);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // The fraction drawn.
    static double drawnFraction(double progress);

    // The engine's view of this line (holds it weakly): what the application
    // registers with VXProgress::registerBackgroundProgressBar.
    std::shared_ptr<VXProgressBar> progressBar();

protected:
    void drawRect(QPainter& painter) override;

private:
    double progress_ = 0;
    QColor color_ = QColor::fromRgbF(1, 197 / 255.0f, 73 / 255.0f, 1);
};

}  // namespace vx::ui
