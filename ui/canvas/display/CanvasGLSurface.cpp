#include "ui/canvas/display/CanvasGLSurface.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QPainter>

namespace vx::canvas {

CanvasGLSurface::CanvasGLSurface(QWidget* parent, std::function<void(QPainter&)> paintCanvas,
                                 std::function<void(vx::ui::GLDisplayRenderer*)> lendRenderer, std::function<void()> failed)
    : QOpenGLWidget(parent),
      paintCanvas_(std::move(paintCanvas)),
      lendRenderer_(std::move(lendRenderer)),
      failed_(std::move(failed)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

CanvasGLSurface::~CanvasGLSurface() {
    // The base class destroys the context after this object's members are gone.
    disconnect(contextCleanup_);
    if (context()) {
        makeCurrent();
        releaseRenderer();
        doneCurrent();
    }
}

void CanvasGLSurface::releaseRenderer() {
    if (lendRenderer_) lendRenderer_(nullptr);
    renderer_.releaseResources();
    if (textures_) textures_->release();
    textures_.reset();
}

void CanvasGLSurface::initializeGL() {
    QOpenGLContext* gl = context();
    // The shaders need desktop GL with the compatibility profile.
    if (!gl || !gl->isValid() || gl->isOpenGLES() || gl->format().profile() == QSurfaceFormat::CoreProfile) {
        contextFailed_ = true;
        if (failed_) failed_();
        return;
    }
    disconnect(contextCleanup_);
    contextCleanup_ = connect(gl, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseRenderer();
        doneCurrent();
    });
    if (lendRenderer_) lendRenderer_(&renderer_);
    textures_ = std::make_unique<CanvasTextures>(gl, [this] { update(); });
    // Every frame of the window is composed on this context's share group,
    // whether or not the canvas itself repaints.
    window()->installEventFilter(this);
}

bool CanvasGLSurface::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && watched == window() && textures_) textures_->holdUploadsForFrame();
    return QOpenGLWidget::eventFilter(watched, event);
}

void CanvasGLSurface::paintGL() {
    if (contextFailed_) return;
    if (textures_) textures_->holdUploadsForFrame();
    QPainter painter(this);
    if (paintCanvas_) paintCanvas_(painter);
}

}  // namespace vx::canvas
