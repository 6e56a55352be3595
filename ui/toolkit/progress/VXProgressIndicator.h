#pragma once
// A drawn spinner of twelve fins whose bright head circles clockwise with a
// fading trail, or a determinate pie. Steps come every 50 ms from a timer on
// the main thread. usesThreadedAnimation is kept as a setting, but painting and
// fin state never leave the main thread (a worker thread could only post the
// same steps), so both settings step the same way.
//
// An indicator started outside a shown window spins once it is shown; one
// taken out of its parent stops.

#include "ui/toolkit/VXView.h"
#include "ui/toolkit/progress/VXAnimatedIndicator.h"
#include "ui/toolkit/progress/VXFinAnimation.h"

#include <QColor>
#include <QTimer>

#include <vector>

namespace vx::ui {

class VXProgressIndicator : public VXView, public VXAnimatedIndicator {
public:
    explicit VXProgressIndicator(QWidget* parent = nullptr);
    ~VXProgressIndicator() override;

    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const override { return animating_; }
    // One step of the animation (the timer's call).
    void updateFrame();
    bool timerRunning() const { return timer_.isActive(); }

    const VXFinAnimation& fins() const { return fins_; }
    // The colour each fin is drawn in while spinning: the foreground colour at
    // the fin's alpha (a fin no step has lit yet is at alpha 0). Invalid until
    // the first step or recolouring.
    const std::vector<QColor>& finColors() const { return finColors_; }
    QColor color() const { return color_; }
    // Also recolours every fin in the new colour at the fin's current alpha.
    void setColor(const QColor& color);
    // Recolours every fin in the foreground colour at the fin's current alpha;
    // the head stays where it is, whatever position says.
    void generateFinColorsStartAtPosition(int position);
    // The indicator has one look; a style changes nothing.
    void setStyle(int style);
    void setBackgroundColorFill(const QColor& color);
    void setDrawsBackground(bool draws);
    bool displayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool displayed);
    bool usesThreadedAnimation() const { return threaded_; }
    void setUsesThreadedAnimation(bool threaded);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool indeterminate);
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    double maxValue() const { return max_; }
    void setMaxValue(double max);

protected:
    void drawRect(QPainter& painter) override;
    bool event(QEvent* event) override;

private:
    void actuallyStartAnimation();
    void actuallyStopAnimation();
    void recolourFins();

    VXFinAnimation fins_;
    std::vector<QColor> finColors_;
    QTimer timer_;
    bool animating_ = false;
    QColor color_ = Qt::black;
    QColor background_ = Qt::transparent;
    bool drawsBackground_ = false;
    bool displayedWhenStopped_ = true;
    bool threaded_ = true;
    bool indeterminate_ = true;
    double value_ = 0;
    double max_ = 100;
};

}  // namespace vx::ui
