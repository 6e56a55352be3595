#pragma once
// The tone-curve editor: a VXCurveModel painted over the "histogram_back"
// image, with the knots, the fitted curve and the black, grey and white
// adjusters below it. The action (changed) fires at every change; the cell
// stores the curve with undo prepared only when isDragging() is false.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/curve/VXCurveModel.h"

#include <QColor>

#include <functional>
#include <optional>

namespace vx::ui {

class VXCurveView : public VXView {
public:
    static constexpr double kWidth = 180, kHeight = 190;

    explicit VXCurveView(QWidget* parent = nullptr);

    VXCurveModel& model() { return model_; }
    bool isDragging() const { return model_.isDragging(); }
    void setToneCurve(const VXToneCurve& curve);
    // The cached curve and its 1000-entry table, made again after every change.
    const VXToneCurve& toneCurve();
    const VXToneCurveTable& curveTable();
    void setCurveColor(const QColor& color) { curveColor_ = color; update(); }
    // Disabled, the editor takes no clicks.
    void setControlEnabled(bool enabled) { enabled_ = enabled; }
    std::function<void(VXCurveView*)> action;

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dropCaches();

    VXCurveModel model_;
    ClickCounter clicks_;
    std::optional<VXToneCurve> curve_;
    std::optional<VXToneCurveTable> table_;
    QColor curveColor_ = Qt::white;
    bool enabled_ = true;
};

}  // namespace vx::ui
