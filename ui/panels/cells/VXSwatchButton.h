#pragma once
// A swatch cell's button: two ready-made images, the normal one and the one
// shown while pushed or held down, in place of skin images.

#include "ui/toolkit/buttons/VXButton.h"

#include <QImage>

namespace vx::ui {

class VXSwatchButton : public VXButton {
public:
    explicit VXSwatchButton(QWidget* parent = nullptr);

    const QImage& normalImage() const { return normal_; }
    const QImage& pushedImage() const { return pushed_; }
    void setImages(QImage normal, QImage pushed);

protected:
    void drawRect(QPainter& painter) override;

private:
    QImage normal_, pushed_;
};

}  // namespace vx::ui
