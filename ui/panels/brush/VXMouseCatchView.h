#pragma once
// A plain view that keeps presses, releases and drags to itself, so they do
// not reach the canvas under the brush popover.

#include <QWidget>

namespace vx::ui {

class VXMouseCatchView : public QWidget {
public:
    explicit VXMouseCatchView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace vx::ui
