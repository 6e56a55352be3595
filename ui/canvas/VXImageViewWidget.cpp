#include "ui/canvas/VXImageViewWidget.h"

#include "platform/MainQueue.h"
#include "ui/canvas/CanvasCursors.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/display/CanvasGLSurface.h"
#include "ui/canvas/display/ColorManagedDisplayLayer.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/toolkit/VXInformativeView.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <cstring>

namespace vx::canvas {

namespace {

constexpr QColor kCanvasBackground(38, 38, 38);
// Wheel notches are 120 units; one notch pans this many points.
constexpr double kPointsPerNotch = 40.0;

}  // namespace

VXImageViewWidget::VXImageViewWidget(QWidget* parent, std::optional<vx::ui::DisplayRendererChoice::Kind> renderer)
    : QWidget(parent), ownedCore_(std::make_unique<VXImageView>()), core_(ownedCore_.get()) {
    commonInit(renderer);
}

VXImageViewWidget::VXImageViewWidget(VXImageView* core, QWidget* parent,
                                     std::optional<vx::ui::DisplayRendererChoice::Kind> renderer)
    : QWidget(parent), core_(core) {
    commonInit(renderer);
}

void VXImageViewWidget::commonInit(std::optional<vx::ui::DisplayRendererChoice::Kind> renderer) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    core_->setNeedsDisplayHandler([this] { requestRepaint(); });
    core_->setPointerLocationProvider([this]() -> std::optional<Point> {
        const QPointF p = logicalPoint(mapFromGlobal(QCursor::pos()));
        return Point{p.x(), p.y()};
    });
    core_->setHasSuperview(parentWidget() != nullptr);
    core_->setMouseMovedMonitorHost(this);
    setFocusPolicy(Qt::ClickFocus);
    core_->setCursorInvalidatedHandler([this] { updateCursor(); });
    core_->setPopoverPresentedProvider([] { return vx::ui::VXPopoverManager::sharedManager().popoverIsPresented(); });
    // The preview and the whole-image pictures go through the display's colour cube.
    colorLayer_ = std::make_shared<ColorManagedDisplayLayer>();
    core_->setDisplayLayer(colorLayer_);
    VXImageView::setDefaultGraphicsModelProbe(&VXImageViewWidget::graphicsModels);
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
    core_->setMouseMovedMonitorHost(nullptr);
    // A core owned elsewhere must not call back into this widget.
    if (!ownedCore_) {
        core_->setNeedsDisplayHandler(nullptr);
        core_->setPointerLocationProvider(nullptr);
        core_->setCursorInvalidatedHandler(nullptr);
    }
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

void VXImageViewWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The GL surface's frame is painted for the canvas's place in the window.
    if (glSurface_) glSurface_->update();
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
    // Made now, off the main thread, so that the first photo finds it ready.
    vx::ui::DisplayColorMapping::shared().prepareCube();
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

void VXImageViewWidget::setBackground(const QBrush& brush) {
    background_ = brush;
    update();
    if (QWidget* gl = glSurface()) gl->update();
}

void VXImageViewWidget::paintEvent(QPaintEvent*) {
    if (glSurface_) return;
    QPainter painter(this);
    paintCanvas(painter);
}

QPoint VXImageViewWidget::glFrameInWindow() const {
    if (!glSurface_) return {};
    // Rounded as the window rounds a point times its pixel ratio.
    return mapTo(window(), QPoint(0, 0)) * devicePixelRatioF();
}

QTransform VXImageViewWidget::logicalToPainted() const {
    const QTransform toWidget = surface_.logicalToWidget();
    if (!glSurface_) return toWidget;
    // A raster canvas paints into the window's backing store where its place
    // in the window falls, a fraction of a device pixel into one at a pixel
    // ratio of 1.25 (a widget 37 points down lies 46.25 pixels down); it puts
    // the photo on the window's whole pixels. The GL surface paints its own
    // frame, which the window composes at its place in whole device pixels,
    // rounded: painted as it stands, the photo would land on whole pixels of
    // that frame and up to a row or a column off the raster canvas's. It is
    // painted that fraction over, so that both land on the same pixels.
    const double dpr = devicePixelRatioF();
    const QPointF off = QPointF(mapTo(window(), QPoint(0, 0))) * dpr - QPointF(glFrameInWindow());
    return toWidget * QTransform::fromTranslate(off.x() / dpr, off.y() / dpr);
}

void VXImageViewWidget::paintCanvas(QPainter& painter) {
    // Every device pixel, the last ones too where the pixel ratio puts the
    // widget's edge between two: half covered, the raster and the GL painter
    // would blend that pixel differently.
    const double dpr = devicePixelRatioF();
    const QRectF pixels(0, 0, std::ceil(width() * dpr) / dpr, std::ceil(height() * dpr) / dpr);
    painter.fillRect(pixels, background_.style() == Qt::NoBrush ? QBrush(kCanvasBackground) : background_);
    const double t = MainQueue::now();
    CanvasPainter::PictureDrawer drawPicture;
    if (CanvasTextures* textures = glSurface_ ? glSurface_->textures() : nullptr)
        drawPicture = [textures](QPainter& p, const std::shared_ptr<const CanvasPicture>& picture, std::size_t level,
                                 const QRectF& target) { return textures->draw(p, picture, level, target); };
    // A picture kept from the photograph shown before, under the live tree,
    // turned as it was when it was shown.
    if (const auto& held = core_->heldPictures()) {
        RotatedSurface heldSurface;
        heldSurface.setWidgetSize(QSizeF(size()));
        heldSurface.setRotation(core_->heldRotation());
        const QTransform shift = surface_.logicalToWidget().inverted() * logicalToPainted();
        CanvasPainter::paint(painter, *held, heldSurface.logicalToWidget() * shift, t, nullptr, nullptr, {},
                             drawPicture, glFrameInWindow());
    }
    core_->displayLayer()->setDeviceOrigin(glFrameInWindow());
    CanvasPainter::paint(
        painter, *core_->rootLayer(), logicalToPainted(), t, core_->previewLayer().get(),
        core_->displayLayer().get(),
        [this](const CanvasLayer& layer, CanvasDrawing& drawing) {
            if (&layer != core_->cropLayer().get()) return false;
            VXImageView::DrawContext context;
            context.clip = layer.bounds();
            context.drawing = &drawing;
            core_->drawLayerInContext(layer, context);
            return true;
        },
        drawPicture, glFrameInWindow());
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

CanvasPointerEvent VXImageViewWidget::pointerEvent(QMouseEvent* event, int clickCount) {
    CanvasPointerEvent e;
    lastPointer_ = event->position();
    hasPointer_ = true;
    const QPointF p = logicalPoint(event->position());
    e.location = {p.x(), p.y()};
    // Deltas in screen axes, from global positions (the widget may move meanwhile).
    const QPointF global = event->globalPosition();
    e.delta = {global.x() - lastGlobalPointer_.x(), global.y() - lastGlobalPointer_.y()};
    lastGlobalPointer_ = global;
    e.pressure = event->points().isEmpty() ? 1.0 : event->points().first().pressure();
    if (!(e.pressure > 0)) e.pressure = 1.0;
    e.controlKey = event->modifiers().testFlag(Qt::ControlModifier);
    e.clickCount = clickCount;
    return e;
}

void VXImageViewWidget::mousePressEvent(QMouseEvent* event) {
    lastGlobalPointer_ = event->globalPosition();
    if (event->button() == Qt::RightButton) {
        core_->rightMouseDown(pointerEvent(event, 1));
    } else if (event->button() == Qt::LeftButton) {
        clickCount_ = 1;
        core_->mouseDown(pointerEvent(event, clickCount_));
    } else {
        QWidget::mousePressEvent(event);
    }
    updateCursor();
}

void VXImageViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt reports the second press of a double click here; the release carries the count.
    lastGlobalPointer_ = event->globalPosition();
    if (event->button() != Qt::LeftButton) return;
    clickCount_ = 2;
    core_->mouseDown(pointerEvent(event, clickCount_));
    updateCursor();
}

void VXImageViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        core_->mouseDragged(pointerEvent(event, clickCount_));
    } else {
        lastGlobalPointer_ = event->globalPosition();
        lastPointer_ = event->position();
        hasPointer_ = true;
        // In crop mode the monitor has seen this move already.
        if (!core_->hasMouseMovedMonitor()) {
            const QPointF p = logicalPoint(event->position());
            core_->mouseMoved({p.x(), p.y()});
        }
    }
    updateCursor();
}

void VXImageViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The implicit grab delivers a release outside the widget here too, so a
    // gesture released outside still ends.
    core_->mouseUp(pointerEvent(event, clickCount_));
    clickCount_ = 1;
    updateCursor();
}

void VXImageViewWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Typing in a text field is not interrupted by passing over the canvas.
    QWidget* focus = QApplication::focusWidget();
    if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QTextEdit*>(focus) &&
        !qobject_cast<QPlainTextEdit*>(focus) && !qobject_cast<QAbstractSpinBox*>(focus))
        setFocus(Qt::MouseFocusReason);
    core_->mouseEntered();
}

void VXImageViewWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    core_->mouseExited();
}

void VXImageViewWidget::keyPressEvent(QKeyEvent* event) {
    if (core_->keyDown()) QWidget::keyPressEvent(event);
    else event->accept();
}

void VXImageViewWidget::keyReleaseEvent(QKeyEvent* event) {
    if (core_->keyUp()) QWidget::keyReleaseEvent(event);
    else event->accept();
}

void VXImageViewWidget::updateCursor() {
    const QPointF p = logicalPoint(hasPointer_ ? lastPointer_ : mapFromGlobal(QCursor::pos()));
    const Rect r = core_->currentActionRect();
    const bool inside = p.x() >= r.minX() && p.x() < r.maxX() && p.y() >= r.minY() && p.y() < r.maxY();
    const CanvasCursor cursor = inside ? core_->cursorForCurrentState() : CanvasCursor{"arrow", {}};
    if (cursor == shownCursor_ && hasCursorSet_) return;
    shownCursor_ = cursor;
    hasCursorSet_ = true;
    setCursor(CanvasCursors::cursorFor(cursor));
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

std::optional<std::vector<std::string>> VXImageViewWidget::graphicsModels() {
    std::optional<std::string> model = vx::ui::DisplayRendererChoice::rendererName();
    if (!model) return std::nullopt;
    for (const char* mark : {"(R)", "(TM)"})
        for (std::size_t at; (at = model->find(mark)) != std::string::npos;) model->erase(at, std::strlen(mark));
    if (model->empty()) return std::nullopt;
    return std::vector<std::string>{*model};
}

}  // namespace vx::canvas

namespace vx::canvas {

// --- The crop mode's pointer monitor ----------------------------------------------------

void VXImageViewWidget::addMouseMovedMonitor(std::uint64_t, bool global, std::function<bool(Point)> handler) {
    monitorHandler_ = std::move(handler);
    monitorIsGlobal_ = global;
    qApp->installEventFilter(this);
}

void VXImageViewWidget::removeMouseMovedMonitor() {
    qApp->removeEventFilter(this);
    monitorHandler_ = nullptr;
}

Point VXImageViewWidget::mouseLocationOnScreen() const {
    const QPoint p = QCursor::pos();
    return {double(p.x()), double(p.y())};
}

Point VXImageViewWidget::convertScreenToWindow(Point onScreen) const {
    const QPointF p = window()->mapFromGlobal(QPointF(onScreen.x, onScreen.y));
    return {p.x(), p.y()};
}

Point VXImageViewWidget::convertWindowToView(Point inWindow) const {
    const QPointF p = logicalPoint(mapFrom(window(), QPointF(inWindow.x, inWindow.y)));
    return {p.x(), p.y()};
}

bool VXImageViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (!monitorHandler_ || event->type() != QEvent::MouseMove) return QWidget::eventFilter(watched, event);
    auto* move = static_cast<QMouseEvent*>(event);
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Mouse-moved events only: a drag is the gesture's own business.
    if (!receiver || move->buttons() != Qt::NoButton) return false;
    if (monitorIsGlobal_) {
        const QPointF inWindow = window()->mapFromGlobal(move->globalPosition());
        monitorHandler_({inWindow.x(), inWindow.y()});
        return false;  // a global monitor cannot hold an event back
    }
    if (receiver->window() != window()) return false;
    const QPointF inWindow = receiver->mapTo(window(), move->position());
    return !monitorHandler_({inWindow.x(), inWindow.y()});
}

}  // namespace vx::canvas
