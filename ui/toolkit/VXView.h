#pragma once
// The base of every toolkit view. Conventions shared by every view, control
// and panel built on it (later pieces follow them):
//
// - Geometry is kept in model space: origin bottom-left, y up, in points
//   (modelFrame, modelBounds, the Parts' formulas). It is converted to Qt's y-down
//   space once, where the view paints (qtRectFromModel) or receives an event
//   (modelPointFromQt). Models and tests speak model space only.
// - A control's state and decisions live in a plain C++ core without widgets;
//   the VXView subclass is a thin host that paints the core and feeds it events.
// - alphaValue multiplies into painting, as the product along the chain of
//   VXView parents (a child of a half-transparent view paints half-transparent).
//   Plain Qt children do not fade: use QGraphicsOpacityEffect where they must.
// - The layer style (background, border, corner radius, shadow) is painted by
//   the base before drawRect(). A shadow keeps a margin of radius + |offset|
//   inside the view, because a widget cannot paint outside itself.
// - setNeedsLayout() asks for layoutSubviews() once in a later turn of the event
//   loop (and a resize lays out at once); setNeedsDisplay() is update().
// - Targets of actions are held weakly (VXAction): an action whose target has
//   gone does nothing. Observation of engine objects goes through VXBinding.
// - Images come from the SkinProvider by name; a missing image is a null
//   QImage and every drawing path must accept it.
// - Texts shown pass through vx::QtLocalization; base setters like
//   QLabel::setText are not virtual, so localizing setters are our own.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace vx::ui {

class VXView : public QWidget {
public:
    struct LayerStyle {
        QColor backgroundColor;  // invalid: none
        QColor borderColor;      // invalid: none
        double borderWidth = 0;
        double cornerRadius = 0;
        QColor shadowColor;      // invalid: no shadow
        QPointF shadowOffset;    // model space: a positive y falls upward
        double shadowRadius = 0;
        bool operator==(const LayerStyle&) const = default;
    };

    explicit VXView(QWidget* parent = nullptr);
    ~VXView() override;

    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    // alphaValue times that of every VXView above it.
    double effectiveAlpha() const;

    const LayerStyle& layerStyle() const { return style_; }
    void setLayerStyle(const LayerStyle& style);
    void setBackgroundColor(const QColor& color);
    void setBorder(const QColor& color, double width);
    void setCornerRadius(double radius);
    void setShadow(const QColor& color, QPointF offset, double radius);
    // Where the layer style's body is painted, in Qt space (the bounds less the shadow margin).
    QRectF layerBodyRect() const;

    // The frame in the parent's model space (y up from the parent's bottom edge).
    QRectF modelFrame() const;
    void setModelFrame(const QRectF& frame);
    QRectF modelBounds() const { return QRectF(0, 0, width(), height()); }
    QPointF modelPointFromQt(const QPointF& point) const;
    QPointF qtPointFromModel(const QPointF& point) const { return modelPointFromQt(point); }
    QRectF qtRectFromModel(const QRectF& rect) const;
    QRectF modelRectFromQt(const QRectF& rect) const { return qtRectFromModel(rect); }

    void setNeedsDisplay() { update(); }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();

    // How many times the layer style and drawRect were painted (tests count repaints).
    int paintCount() const { return paintCount_; }

protected:
    // Paints the content over the layer style; the painter is in Qt space with
    // the view's effective alpha as its opacity.
    virtual void drawRect(QPainter& painter);
    // Places the subviews; called for setNeedsLayout and on every resize.
    virtual void layoutSubviews();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintLayerStyle(QPainter& painter) const;
    void updateSubtree();

    double alpha_ = 1.0;
    LayerStyle style_;
    bool needsLayout_ = false;
    bool layoutPosted_ = false;
    int paintCount_ = 0;
};

}  // namespace vx::ui
