#pragma once
// Draws widgets that are windows of their own (a window and its sheet, a bar
// taken out of a window that is never shown) as one picture, taken at twice
// the size so that both scales stay sharp.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace vx::screens {

class Composite final : public QWidget {
public:
    explicit Composite(QSize size, QColor background = QColor(90, 90, 96))
        : image_(size * 2, QImage::Format_ARGB32_Premultiplied) {
        image_.setDevicePixelRatio(2);
        image_.fill(background);
        resize(size);
    }
    void draw(QWidget* widget, QPoint at) {
        widget->render(&image_, at, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

}  // namespace vx::screens
