#pragma once
// A button that shows its mouse-over image while the pointer is inside and
// its normal image otherwise; a click inside sends its action.

#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"

#include <QImage>
#include <QPointer>

namespace vx::ui {

class VXMouseOverButton : public VXView {
public:
    explicit VXMouseOverButton(QWidget* parent = nullptr);

    const QImage& normalImage() const { return normal_; }
    void setNormalImage(const QImage& image);
    const QImage& mouseOverImage() const { return over_; }
    void setMouseOverImage(const QImage& image) { over_ = image; }
    const QImage& shownImage() const { return inside_ ? over_ : normal_; }

    void setTarget(QObject* target) { target_ = target; }
    void setAction(VXSelector<VXMouseOverButton> action) { action_ = std::move(action); }

protected:
    void drawRect(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage normal_, over_;
    bool inside_ = false;
    QPointer<QObject> target_;
    VXSelector<VXMouseOverButton> action_;
};

}  // namespace vx::ui
