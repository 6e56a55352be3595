#pragma once
// One image stretched to the bounds with fixed cap insets (points). The strips
// run the whole width or height, so at each corner the later piece lies on top:
// top, right, left, bottom, then the centre.

#include "ui/toolkit/VXView.h"

#include <QImage>

#include <vector>

namespace vx::ui {

class VXStretchImageView : public VXView {
public:
    struct Insets {
        double left = 0, right = 0, top = 0, bottom = 0;
    };
    // One piece: from the image to the view, both in model space (y up).
    struct Piece {
        QRectF from, into;
        bool operator==(const Piece&) const = default;
    };

    explicit VXStretchImageView(QWidget* parent = nullptr);
    explicit VXStretchImageView(const QImage& image, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    const Insets& capInsets() const { return insets_; }
    void setCapInsets(double left, double right, double top, double bottom) { insets_ = {left, right, top, bottom}; }

    // The pieces in drawing order for an image of size (in points) into bounds.
    static std::vector<Piece> pieces(QSizeF image, QRectF bounds, const Insets& insets);

protected:
    void drawRect(QPainter& painter) override;

private:
    QImage image_;
    Insets insets_;
};

}  // namespace vx::ui
