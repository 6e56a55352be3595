#pragma once
// The slider's track: three images, the colour scale of colour sliders drawn as
// a gradient line, the value fill from the default position to the thumb, and
// the notch at the middle. Fed by VXSliderView; the setters other than
// setSliderValue only store, and the slider view asks for the redisplay.

#include "ui/toolkit/VXView.h"

#include <QColor>
#include <QString>

#include <vector>

namespace vx::ui {

class VXSliderBodyView : public VXView {
public:
    explicit VXSliderBodyView(QWidget* parent = nullptr);

    // Empty colours become the two default greys at the next drawing, and stay so.
    const std::vector<QColor>& colors() const { return colors_; }
    void setColors(const std::vector<QColor>& colors) { colors_ = colors; }
    double sliderValue() const { return sliderValue_; }
    void setSliderValue(double value);
    double sliderDefaultValueNormalized() const { return defaultNormalized_; }
    void setSliderDefaultValueNormalized(double d) { defaultNormalized_ = d; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }
    bool showsValueWithColor() const { return showsValueWithColor_; }
    void setShowsValueWithColor(bool shows) { showsValueWithColor_ = shows; }
    bool showsNotch() const { return showsNotch_; }
    void setShowsNotch(bool shows) { showsNotch_ = shows; }

    // The range of the thumb's centre: the frame less one point on either side,
    // in the slider view's model space.
    QRectF workFrame() const;

    // The screen's backing scale factor the gradient line is drawn for: the
    // injected one, else the primary screen's.
    double backingScaleFactor() const;
    void setBackingScaleFactor(double scale) { scale_ = scale; }

    // The gradient line in r (model space of this view); the radius argument is
    // ignored, the screen's scale chooses it.
    void drawLineWithFrame(QPainter& painter, const QRectF& r, double radius = 0) const;

protected:
    void drawRect(QPainter& painter) override;

private:
    std::vector<QColor> colors_;
    double sliderValue_ = 0;
    double defaultNormalized_ = 0;
    QString label_;
    bool showsValueWithColor_ = true;
    bool showsNotch_ = true;
    double scale_ = 0;
};

}  // namespace vx::ui
