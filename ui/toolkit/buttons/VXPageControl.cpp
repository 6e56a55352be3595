/*
 * Lays out, paints and hit-tests equal dots from one formula, rectForItem, with the dot size taken
 * from the skin. A left press is converted to model space, matched to a dot by itemAt, stored as
 * the selection and then sent as the action.
 */
#include "ui/toolkit/buttons/VXPageControl.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vx::ui {

VXPageControl::VXPageControl(QWidget* parent) : VXControl(parent) {}

QRectF VXPageControl::rectForItem(int index, QSizeF dot) { return QRectF(index * (dot.width() + 2), 0, dot.width(), dot.height()); }

// There is one gap fewer than dots: three dots 8 wide need 3 * 8 + 2 * 2 = 28.
QSizeF VXPageControl::contentSize(qint64 items, QSizeF dot) {
    if (items <= 0) return QSizeF(0, dot.height());
    return QSizeF(items * dot.width() + (items - 1) * 2, dot.height());
}

// Dots 8 wide start at 0, 10 and 20, so x = 8 or 9 falls in a gap and gives -1.
int VXPageControl::itemAt(QPointF point, qint64 items, QSizeF dot) {
    for (int i = 0; i < items; ++i)
        if (const QRectF r = rectForItem(i, dot);  // half-open: a dot's right edge is the gap's start
            point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return i;
    return -1;
}

QSizeF VXPageControl::dotSize() const {
    const QSizeF s = SkinProvider::shared()->sizeOf("paging");
    // Without a valid skin size the dots are empty, and the half-open test in itemAt then matches
    // no point.
    return s.isValid() ? s : QSizeF(0, 0);
}

QSize VXPageControl::sizeHint() const { return contentSize(items_, dotSize()).toSize(); }

void VXPageControl::setNumberOfItems(qint64 n) {
    if (n == items_) return;
    items_ = n;
    // The size hint depends on the count, so the parent layout has to ask for it again.
    updateGeometry();
    setNeedsLayout();
    update();
}

void VXPageControl::setSelectedIndex(qint64 index) {
    if (index == selected_) return;
    selected_ = index;
    update();
}

void VXPageControl::clickAt(QPointF modelPoint) {
    const int hit = itemAt(modelPoint, items_, dotSize());
    if (hit < 0) return;
    setSelectedIndex(hit);
    sendAction();
}

void VXPageControl::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) clickAt(modelPointFromQt(event->position()));
}

void VXPageControl::drawRect(QPainter& painter) {
    const auto provider = SkinProvider::shared();
    const QImage normal = provider->image("paging"), active = provider->image("paging_active");
    const QSizeF dot = dotSize();
    for (int i = 0; i < items_; ++i) {
        const QImage& img = i == selected_ ? active : normal;
        if (!img.isNull()) painter.drawImage(qtRectFromModel(rectForItem(i, dot)), img);
    }
}

}  // namespace vx::ui
