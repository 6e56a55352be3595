#pragma once
// The Qt host of the canvas: turns resizes, the backing scale, the rotation,
// wheel and drag input into calls of the core (VXImageView) and paints the
// core's layer tree. It keeps no geometry of its own. With the GL renderer it
// paints on a GL surface over its whole area (the preview overlay through the
// GL renderer); otherwise, or when no GL context can be made, it paints
// itself with the software renderer. A display profile change (also a move
// to another screen) converts its pictures again.

#include "platform/NotificationCenter.h"
#include "ui/canvas/RotatedSurface.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/display/DisplayRendererChoice.h"

#include <QBrush>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace vx::ui {
class VXInformativeView;
}

namespace vx::canvas {

class VXImageViewWidget : public QWidget, private VXImageView::MouseMovedMonitorHost {
public:
    // The renderer from DisplayRendererChoice unless one is given.
    explicit VXImageViewWidget(QWidget* parent = nullptr,
                               std::optional<vx::ui::DisplayRendererChoice::Kind> renderer = std::nullopt);
    // Hosts a core that someone else owns (the preview controller); the core
    // must outlive the widget.
    explicit VXImageViewWidget(VXImageView* core, QWidget* parent = nullptr,
                               std::optional<vx::ui::DisplayRendererChoice::Kind> renderer = std::nullopt);
    ~VXImageViewWidget() override;

    VXImageView& core() { return *core_; }
    const VXImageView& core() const { return *core_; }

    // The view's rotation about its centre (0, 90, 180 or 270 degrees).
    void setFrameCenterRotation(double degrees);
    const RotatedSurface& surface() const { return surface_; }
    // Shows the view over the image where the core places its layer (null removes it).
    void setInformativeOverlayView(vx::ui::VXInformativeView* view);

    // The default probe of the canvas core, for the picture size limit: the
    // renderer the display's GL names (DisplayRendererChoice::rendererName(),
    // probed in a helper process, so no driver is loaded for it) with "(R)"
    // and "(TM)" removed; none without a GL context.
    static std::optional<std::vector<std::string>> graphicsModels();

    QSize sizeHint() const override { return {800, 600}; }

    // What fills the canvas around the picture: a colour or a tiled pattern.
    void setBackground(const QBrush& brush);
    const QBrush& background() const { return background_; }

    // Whether the canvas is painted on a GL surface.
    bool usesGL() const { return glSurface_ != nullptr; }
    QWidget* glSurface() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The crop mode's pointer monitor: an event filter on the application.
    void addMouseMovedMonitor(std::uint64_t mask, bool global, std::function<bool(Point)> handler) override;
    void removeMouseMovedMonitor() override;
    Point mouseLocationOnScreen() const override;
    Point convertScreenToWindow(Point onScreen) const override;
    Point convertWindowToView(Point inWindow) const override;

    void syncGeometry();
    void updateCursor();
    CanvasPointerEvent pointerEvent(QMouseEvent* event, int clickCount);
    void paintCanvas(QPainter& painter);
    // Where the canvas's layers are put on what the painter paints: the
    // logical canvas onto the widget and, on the GL surface, the part of a
    // device pixel by which the window composes the surface's frame off the
    // place the widget has in it (see the definition).
    QTransform logicalToPainted() const;
    // Where the window composes the GL surface's frame: the canvas's place in
    // the window in device pixels, rounded (none without a GL surface).
    QPoint glFrameInWindow() const;
    void requestRepaint();
    void dropGLSurface();
    void watchScreen();
    void placeInformativeView();
    QPointF logicalPoint(QPointF widgetPoint) const;

    void commonInit(std::optional<vx::ui::DisplayRendererChoice::Kind> renderer);

    std::unique_ptr<VXImageView> ownedCore_;
    VXImageView* core_;
    RotatedSurface surface_;
    QPointer<vx::ui::VXInformativeView> informativeView_;
    QPointF lastGlobalPointer_;
    QBrush background_;
    // The pointer's last place seen in an event (widget coordinates).
    QPointF lastPointer_;
    bool hasPointer_ = false;
    int clickCount_ = 1;
    CanvasCursor shownCursor_;
    bool hasCursorSet_ = false;
    bool frameScheduled_ = false;
    QMetaObject::Connection screenConnection_;
    class CanvasGLSurface* glSurface_ = nullptr;
    std::shared_ptr<class ColorManagedDisplayLayer> colorLayer_;
    ObserverToken profileObserver_;
    std::function<bool(Point)> monitorHandler_;
    bool monitorIsGlobal_ = false;
};

}  // namespace vx::canvas
