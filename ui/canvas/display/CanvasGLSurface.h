#pragma once
// The GL side of the canvas host: a QOpenGLWidget over the whole canvas that
// paints the canvas's layer tree with a painter on its context, so that the
// preview overlay is drawn by the GL renderer (natively, inside the painter's
// frame), the whole-photo pictures from textures uploaded off the main thread
// (CanvasTextures), and the shadows by the painter. Input passes through it
// to the canvas host.

#include "ui/canvas/display/CanvasTextures.h"
#include "ui/canvas/display/GLDisplayRenderer.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace vx::canvas {

class CanvasGLSurface : public QOpenGLWidget {
public:
    // `paintCanvas` paints the canvas with the given painter; `lendRenderer`
    // gets the renderer when the context is made and null before it goes;
    // `failed` is called (once) when no usable context could be made.
    CanvasGLSurface(QWidget* parent, std::function<void(QPainter&)> paintCanvas,
                    std::function<void(vx::ui::GLDisplayRenderer*)> lendRenderer, std::function<void()> failed);
    ~CanvasGLSurface() override;

    vx::ui::GLDisplayRenderer& renderer() { return renderer_; }
    // The pictures' textures while the context lives; null otherwise.
    CanvasTextures* textures() const { return textures_.get(); }
    bool contextFailed() const { return contextFailed_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    // Sees the window's frames start, to hold the texture uploads for them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseRenderer();

    std::function<void(QPainter&)> paintCanvas_;
    std::function<void(vx::ui::GLDisplayRenderer*)> lendRenderer_;
    std::function<void()> failed_;
    vx::ui::GLDisplayRenderer renderer_;
    std::unique_ptr<CanvasTextures> textures_;
    QMetaObject::Connection contextCleanup_;
    bool contextFailed_ = false;
};

}  // namespace vx::canvas
