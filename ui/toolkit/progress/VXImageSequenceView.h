#pragma once
// A view that cycles named frames centred in itself, one full cycle per
// period, for as long as it exists: the base of the image spinner and the
// horizontal progress bar. Tests set the time directly.

#include "ui/toolkit/VXView.h"

#include <QElapsedTimer>
#include <QTimer>

#include <string>
#include <vector>

namespace vx::ui {

class VXImageSequenceView : public VXView {
public:
    VXImageSequenceView(std::vector<std::string> frames, int periodMs, QWidget* parent = nullptr);

    const std::vector<std::string>& frameNames() const { return frames_; }
    int periodMs() const { return period_; }
    // The frame shown at a time since the start (ms).
    int frameAt(qint64 ms) const;
    int currentFrame() const { return frameAt(timeOverride_ >= 0 ? timeOverride_ : clock_.elapsed()); }
    // Fixes the time (tests and screenshots); negative returns to the clock.
    void setCurrentTime(qint64 ms);
    // Where the frames are drawn, model space: the last frame's size, centred.
    QRectF frameRect() const;

protected:
    void drawRect(QPainter& painter) override;

private:
    std::vector<std::string> frames_;
    int period_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 timeOverride_ = -1;
};

}  // namespace vx::ui
