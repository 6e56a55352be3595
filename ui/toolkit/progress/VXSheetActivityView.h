#pragma once
// The spinning indicator of the default progress sheet: the artwork frames
// "spinner00" to "spinner11" in turn, once around per second.

#include "ui/toolkit/VXView.h"
#include "ui/toolkit/progress/VXAnimatedIndicator.h"

#include <QBasicTimer>

namespace vx::ui {

class VXSheetActivityView : public VXView, public VXAnimatedIndicator {
public:
    static constexpr int kFrames = 12;

    explicit VXSheetActivityView(QWidget* parent = nullptr);

    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const override { return timer_.isActive(); }
    int frame() const { return frame_; }

protected:
    void drawRect(QPainter& painter) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer timer_;
    int frame_ = 0;
};

}  // namespace vx::ui
