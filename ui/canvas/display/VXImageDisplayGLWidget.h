#pragma once
// A QOpenGLWidget that shows one display layer over its whole area, for a
// canvas host that has a GL context. A picture beyond the GL texture limit is
// drawn by the software renderer instead. A screen change of the window counts
// as a display profile change.

#include "ui/canvas/display/GLDisplayRenderer.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <QOpenGLWidget>

namespace vx::ui {

class VXImageDisplayGLWidget : public QOpenGLWidget {
public:
    explicit VXImageDisplayGLWidget(QWidget* parent = nullptr);
    ~VXImageDisplayGLWidget() override;

    VXImageDisplayLayer& layer() { return layer_; }
    GLDisplayRenderer& renderer() { return renderer_; }
    // What the last paint did (software when the GL renderer could not).
    GLDisplayRenderer::Outcome lastOutcome() const { return lastOutcome_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;

private:
    VXImageDisplayLayer layer_;
    GLDisplayRenderer renderer_;
    GLDisplayRenderer::Outcome lastOutcome_ = GLDisplayRenderer::Outcome::Cleared;
    bool watchingScreen_ = false;
    QMetaObject::Connection contextCleanup_;
};

}  // namespace vx::ui
