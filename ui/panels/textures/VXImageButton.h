#pragma once
// A chooser's tile: a button that shows one image while normal and another
// while pushed (or held), each drawn over its whole bounds, and carries the
// object it stands for (a frame, a texture).

#include "ui/toolkit/buttons/VXButton.h"

#include <QImage>

#include <any>

namespace vx::ui {

class VXImageButton : public VXButton {
public:
    explicit VXImageButton(QWidget* parent = nullptr) : VXButton(parent) {}

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    const QImage& alternateImage() const { return alternateImage_; }
    void setAlternateImage(const QImage& image);
    // The image the button shows now.
    const QImage& shownImage() const { return (pushed() || isHighlighted()) ? alternateImage_ : image_; }

    const std::any& representedObject() const { return represented_; }
    void setRepresentedObject(std::any object) { represented_ = std::move(object); }

protected:
    void drawRect(QPainter& painter) override;

private:
    QImage image_, alternateImage_;
    std::any represented_;
};

}  // namespace vx::ui
