#pragma once
// An image view that can size itself to its image and keeps clicks and drags
// to itself (it never drags its image out). Whether a press may move the
// window is optional: unset means yes.

#include "ui/toolkit/VXView.h"

#include <QImage>

#include <optional>

namespace vx::ui {

class VXUIImageView : public VXView {
public:
    explicit VXUIImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    bool imageResizesView() const { return imageResizesView_; }
    void setImageResizesView(bool resizes);

    std::optional<bool> isMouseDownCanMoveWindow() const { return canMoveWindow_; }
    void setIsMouseDownCanMoveWindow(std::optional<bool> can) { canMoveWindow_ = can; }
    bool mouseDownCanMoveWindow() const { return canMoveWindow_.value_or(true); }

    QSize sizeHint() const override;
    // How many times the size hint was invalidated (tests).
    int sizeInvalidations() const { return invalidations_; }

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void invalidateSize();

    QImage image_;
    bool imageResizesView_ = false;
    std::optional<bool> canMoveWindow_;
    int invalidations_ = 0;
};

}  // namespace vx::ui
