#pragma once
// A row of page dots ("paging", "paging_active") 2 points apart; a click on a
// dot selects it and sends the action (also on the selected one).

#include "ui/toolkit/services/VXControl.h"

#include <QSizeF>

#include <functional>

namespace vx::ui {

class VXPageControl : public VXControl {
public:
    explicit VXPageControl(QWidget* parent = nullptr);

    // Model geometry for dots of the given size; no items: width 0.
    static QRectF rectForItem(int index, QSizeF dot);
    static QSizeF contentSize(qint64 items, QSizeF dot);
    // The first dot holding the model point, or -1.
    static int itemAt(QPointF point, qint64 items, QSizeF dot);

    qint64 numberOfItems() const { return items_; }
    void setNumberOfItems(qint64 n);
    qint64 selectedIndex() const { return selected_; }
    void setSelectedIndex(qint64 index);
    QSizeF dotSize() const;
    QSize sizeHint() const override;

    void clickAt(QPointF modelPoint);

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qint64 items_ = 0;
    qint64 selected_ = 0;
};

}  // namespace vx::ui
