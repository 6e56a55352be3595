#pragma once
// The tip page's decorative stroke: the "paging" dot at the left edge,
// vertically centred, and 5 points to its right the "Shtrih" band tiled to
// the right edge, centred on the dot's centre line and mirrored left to right.

#include <QWidget>

class VXTipStrokeView : public QWidget {
public:
    static constexpr double kGap = 5;
    explicit VXTipStrokeView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 12}; }
    // The dot's and the band's rectangles for a view of the given size
    // (widget coordinates, y down; centring is the same either way).
    static QRectF dotRect(QSizeF bounds, QSizeF dot);
    static QRectF bandRect(QSizeF bounds, QSizeF dot, QSizeF band);

protected:
    void paintEvent(QPaintEvent* event) override;
};
