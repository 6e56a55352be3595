#pragma once
// The panels' scroll bar: slot "scroller_back" and a three-part knob
// ("scroller_top", "scroller_center", "scroller_bottom"), centred across the
// slot. A horizontal scroller draws the same images turned by 90 degrees. A
// square scroller counts as horizontal.

#include <QRectF>
#include <QScrollBar>

#include <string_view>

namespace vx::ui {

class VXScroller : public QScrollBar {
public:
    explicit VXScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Slot and knob widths, measured from the images once per process.
    static void getBackWidth(double* backWidth, double* thumbWidth);
    // Measures again at the next call (tests that change the skins).
    static void forgetMeasuredWidths();
    static double scrollerWidthForControlSize() {
        double back = 0;
        getBackWidth(&back, nullptr);
        return back;
    }
    // No platform shifts the horizontal slot on this system.
    static constexpr double offsetForMacVersion() { return 0; }

    bool isVertical() const { return height() > width(); }
    QImage properImageWithName(std::string_view name) const;

    // Where the slot and knob are drawn, from the bar's bounds and the system's knob rectangle.
    static QRectF slotRect(QRectF bounds, bool vertical, QSizeF backImage);
    static QRectF knobRect(QRectF systemKnob, bool vertical, double backWidth, double thumbWidth);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vx::ui
