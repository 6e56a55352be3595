#pragma once
// The slider's thumb: the "slider_thumb" image at (0, 2) of the view, whether
// held or not. The slider view sets highlighted while the thumb is held.

#include "ui/toolkit/VXView.h"

namespace vx::ui {

class VXSliderThumbView : public VXView {
public:
    // Where the image sits in the view (model space): the view is this much taller.
    static constexpr double kImageY = 2;

    explicit VXSliderThumbView(QWidget* parent = nullptr);

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

protected:
    void drawRect(QPainter& painter) override;

private:
    bool highlighted_ = false;
};

}  // namespace vx::ui
