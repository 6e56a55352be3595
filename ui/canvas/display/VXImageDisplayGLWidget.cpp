/*
 * Paints one display layer over a QOpenGLWidget, with GL first and the CPU renderer when GL
 * declines the picture. paintGL passes the widget's pixel ratio to the layer before drawing, since
 * the layer's viewport depends on it. The renderer's GL objects are released with their context
 * current, either when the context announces its end or in the destructor, whichever comes first.
 */
#include "ui/canvas/display/VXImageDisplayGLWidget.h"

#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"

#include <QOpenGLContext>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace vx::ui {

VXImageDisplayGLWidget::VXImageDisplayGLWidget(QWidget* parent) : QOpenGLWidget(parent) {}

VXImageDisplayGLWidget::~VXImageDisplayGLWidget() {
    // The base class destroys the context after this object's members are gone.
    disconnect(contextCleanup_);
    if (context()) {
        makeCurrent();
        renderer_.releaseResources();
        doneCurrent();
    }
}

void VXImageDisplayGLWidget::initializeGL() {
    // Qt can call this again with a new context, for instance after a move to another window, so
    // the connection to the former one is dropped first.
    disconnect(contextCleanup_);
    contextCleanup_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        renderer_.releaseResources();
        doneCurrent();
    });
}

void VXImageDisplayGLWidget::showEvent(QShowEvent* event) {
    QOpenGLWidget::showEvent(event);
    // The native window may not exist yet, in which case a later show tries again; the flag keeps
    // repeated shows from connecting twice.
    if (watchingScreen_ || !window()->windowHandle()) return;
    watchingScreen_ = true;
    DisplayColorMapping::shared().followPrimaryScreen();
    connect(window()->windowHandle(), &QWindow::screenChanged, this,
            [] { DisplayColorMapping::shared().screenProfileChanged(); });
}

void VXImageDisplayGLWidget::paintGL() {
    layer_.setContentsScale(devicePixelRatioF());
    const QSize pixels = size() * devicePixelRatioF();
    lastOutcome_ = renderer_.draw(layer_, QRect(QPoint(0, 0), pixels));
    if (lastOutcome_ == GLDisplayRenderer::Outcome::TooLarge || lastOutcome_ == GLDisplayRenderer::Outcome::Failed) {
        QImage frame = SoftwareDisplayRenderer::render(layer_, pixels);
        // The frame is in device pixels; with the ratio set, it covers the widget's logical size
        // instead of being drawn enlarged.
        frame.setDevicePixelRatio(devicePixelRatioF());
        QPainter painter(this);
        // Source mode replaces what is there, so the frame's transparent pixels also overwrite the
        // framebuffer.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), frame);
    }
}

}  // namespace vx::ui
