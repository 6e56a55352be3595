#pragma once
// One tile of the intensity-zone bar: its zone's grey with the roman numeral,
// a frame while pointed at (white) or selected (gold), and a transparent
// two-point border while idle. State lives in the bar's VXNumbersBarModel;
// the tile feeds it the pointer and clicks and paints what it holds.

#include "ui/canvas/bars/VXNumbersBarModel.h"
#include "ui/toolkit/VXView.h"

#include <QImage>

#include <functional>

namespace vx::ui {

class VXNumbersBarCell : public VXView {
public:
    VXNumbersBarCell(VXNumbersBarModel* model, std::size_t index, QWidget* parent = nullptr);

    std::size_t index() const { return index_; }
    const VXNumbersBarModel::Cell& cell() const { return model_->cells()[index_]; }
    QColor contentColor() const { return Qt::white; }
    static QColor selectedColor();

    // The tile's picture, as drawRect draws it (tests read it).
    QImage tileImage() const;
    // Asks where the pointer is now and reports entering or leaving.
    void updateTrackingAreas();
    // Where the pointer is, in global coordinates (injectable for tests).
    static void setPointerLocationProvider(std::function<QPoint()> provider);

protected:
    void drawRect(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool visibleForPointer() const;

    VXNumbersBarModel* model_;
    std::size_t index_;
};

}  // namespace vx::ui
