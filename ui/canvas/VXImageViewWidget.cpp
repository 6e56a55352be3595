#include "ui/canvas/VXImageViewWidget.h"

#include "platform/MainQueue.h"
#include "ui/canvas/CanvasGLSurface.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/ColorManagedDisplayLayer.h"
#include "ui/canvas/DisplayColorMapping.h"
#include "ui/toolkit/VXInformativeView.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstring>

namespace vx::canvas {

namespace {

constexpr QColor kCanvasBackground(38, 38, 38);
// Wheel notches are 120 units; one notch pans this many points.
constexpr double kPointsPerNotch = 40.0;

}  // namespace

VXImageViewWidget::VXImageViewWidget(QWidget* parent, std::optional<vx::ui::DisplayRendererChoice::Kind> renderer)
    : QWidget(parent), core_(std::make_unique<VXImageView>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    core_->setNeedsDisplayHandler([this] { requestRepaint(); });
    core_->setPointerLocationProvider([this]() -> std::optional<Point> {
        const QPointF p = logicalPoint(mapFromGlobal(QCursor::pos()));
        return Point{p.x(), p.y()};
    });
    core_->setHasSuperview(parent != nullptr);
    // The preview and the whole-image pictures go through the display's colour cube.
    colorLayer_ = std::make_shared<ColorManagedDisplayLayer>();
    core_->setDisplayLayer(colorLayer_);
    VXImageView::setDefaultGraphicsModelProbe(&VXImageViewWidget::probeGraphicsModels);
    // Pictures converted for the old display profile are converted again.
    profileObserver_ = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        vx::ui::DisplayColorMapping::kScreenProfileDidChangeNotification, nullptr,
        [this](const Notification&) { core_->reloadPictures(); }));

    if (renderer.value_or(vx::ui::DisplayRendererChoice::choice()) == vx::ui::DisplayRendererChoice::Kind::GL) {
        glSurface_ = new CanvasGLSurface(
            this, [this](QPainter& painter) { paintCanvas(painter); },
            [layer = std::weak_ptr<ColorManagedDisplayLayer>(colorLayer_)](vx::ui::GLDisplayRenderer* r) {
                if (auto l = layer.lock()) l->setGLRenderer(r);
            },
            [this] { QTimer::singleShot(0, this, [this] { dropGLSurface(); }); });
        glSurface_->setGeometry(rect());
    }
}

QWidget* VXImageViewWidget::glSurface() const { return glSurface_; }

void VXImageViewWidget::dropGLSurface() {
    if (!glSurface_) return;
    // No usable context: the software renderer paints the canvas from now on.
    colorLayer_->setGLRenderer(nullptr);
    glSurface_->hide();
    glSurface_->deleteLater();
    glSurface_ = nullptr;
    update();
}

void VXImageViewWidget::requestRepaint() {
    if (glSurface_)
        glSurface_->update();
    else
        update();
}

VXImageViewWidget::~VXImageViewWidget() {
    // The surface lends the display layer its renderer; it goes first.
    delete glSurface_;
    glSurface_ = nullptr;
}

QPointF VXImageViewWidget::logicalPoint(QPointF widgetPoint) const { return surface_.logicalFromWidget(widgetPoint); }

void VXImageViewWidget::syncGeometry() {
    surface_.setWidgetSize(QSizeF(size()));
    const QSizeF logical = surface_.logicalSize();
    core_->setBackingScaleFactor(devicePixelRatioF());
    core_->setBounds({0, 0, logical.width(), logical.height()});
    placeInformativeView();
}

void VXImageViewWidget::setFrameCenterRotation(double degrees) {
    surface_.setRotation(degrees);
    core_->setFrameCenterRotation(surface_.rotation());
    syncGeometry();
    requestRepaint();
}

void VXImageViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (glSurface_) glSurface_->setGeometry(rect());
    syncGeometry();
}

void VXImageViewWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    core_->setHasSuperview(true);
    watchScreen();
    syncGeometry();
}

void VXImageViewWidget::watchScreen() {
    QWindow* window = this->window()->windowHandle();
    if (!window || screenConnection_) return;
    vx::ui::DisplayColorMapping::shared().followPrimaryScreen();
    // A move to another screen may bring another backing scale and another
    // display profile: the profile change converts the pictures again.
    screenConnection_ = connect(window, &QWindow::screenChanged, this, [this] {
        syncGeometry();
        vx::ui::DisplayColorMapping::shared().screenProfileChanged();
    });
}

void VXImageViewWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) core_->setHasSuperview(parentWidget() != nullptr || isWindow());
}

void VXImageViewWidget::paintEvent(QPaintEvent*) {
    if (glSurface_) return;
    QPainter painter(this);
    paintCanvas(painter);
}

void VXImageViewWidget::paintCanvas(QPainter& painter) {
    painter.fillRect(rect(), kCanvasBackground);
    const double t = MainQueue::now();
    CanvasPainter::paint(painter, *core_->rootLayer(), surface_.logicalToWidget(), t, core_->previewLayer().get(),
                         core_->displayLayer().get());
    if (core_->isAnimating(t) && !frameScheduled_) {
        frameScheduled_ = true;
        QTimer::singleShot(16, this, [this] {
            frameScheduled_ = false;
            requestRepaint();
        });
    }
}

void VXImageViewWidget::wheelEvent(QWheelEvent* event) {
    QPointF d = event->pixelDelta();
    if (d.isNull()) d = QPointF(event->angleDelta()) / 120.0 * kPointsPerNotch;
    // Turning the wheel away from the user shows what lies above: the image moves down.
    core_->scrollWheel({d.x(), d.y()});
    event->accept();
}

void VXImageViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !core_->navigationEnabled() || !core_->canMoveImage()) {
        QWidget::mousePressEvent(event);
        return;
    }
    panning_ = true;
    lastPointer_ = logicalPoint(event->position());
    core_->becomeSendingSyncView();
    core_->setDragging(true);
    setCursor(Qt::ClosedHandCursor);
}

void VXImageViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!panning_) return;
    const QPointF p = logicalPoint(event->position());
    const QPointF d = p - lastPointer_;
    lastPointer_ = p;
    auto& layer = *core_->croppedImageLayer();
    const Point from = layer.position();
    const Point target{from.x + d.x(), from.y + d.y()};
    core_->setPositionAnimation(core_->validatedPositionForFrame(layer.frame(), from, target),
                                VXImageView::kNoAnimation, from);
    core_->sendSyncEvent();
}

void VXImageViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!panning_ || event->button() != Qt::LeftButton) return;
    panning_ = false;
    core_->setDragging(false);
    unsetCursor();
    core_->regionDidChange();
}

void VXImageViewWidget::setInformativeOverlayView(vx::ui::VXInformativeView* view) {
    if (informativeView_ && informativeView_ != view) informativeView_->hide();
    informativeView_ = view;
    if (!view) {
        core_->setInformativeOverlayView(std::nullopt);
        return;
    }
    const QPointF position = view->relativePosition();
    const QSizeF size = view->relativeSize();
    core_->setInformativeOverlayView(
        VXImageView::InformativeOverlay{{position.x(), position.y()}, {size.width(), size.height()}});
    view->setParent(this);
    placeInformativeView();
    view->raise();
    view->show();
}

void VXImageViewWidget::placeInformativeView() {
    if (!informativeView_ || !core_->informativeLayer()) return;
    const Rect f = core_->informativeLayer()->frame();
    const QRectF r = surface_.logicalToWidget().mapRect(QRectF(f.x(), f.y(), f.width(), f.height()));
    informativeView_->setGeometry(r.toAlignedRect());
}

std::optional<std::vector<std::string>> VXImageViewWidget::probeGraphicsModels() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    QOpenGLContext context;
    if (!context.create()) return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string model = renderer ? renderer : "";
    context.doneCurrent();
    for (const char* mark : {"(R)", "(TM)"})
        for (std::size_t at; (at = model.find(mark)) != std::string::npos;) model.erase(at, std::strlen(mark));
    if (model.empty()) return std::nullopt;
    return std::vector<std::string>{model};
}

}  // namespace vx::canvas
