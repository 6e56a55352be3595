#pragma once
// The photo area's widgets: the root view of the preview controller. It owns
// the controller core, hosts its two canvases in their containers, draws the
// separator, the "Before" and "After" tags and the top shadow where the
// controller's layout puts them, shows the informative overlay of a dragged
// parameter slider over the main canvas, and turns resizes into the
// controller's frame observer.

#include "ui/canvas/VXPreviewController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vx::ui {
class VXInformativeView;
}

namespace vx::canvas {

class VXImageViewWidget;

class VXPreviewView : public QWidget, private VXPreviewController::Host {
public:
    explicit VXPreviewView(QWidget* parent = nullptr);
    ~VXPreviewView() override;

    VXPreviewController& controller() { return *controller_; }
    VXImageViewWidget& mainCanvas() { return *mainCanvas_; }
    VXImageViewWidget& compareCanvas() { return *compareCanvas_; }

    QSize sizeHint() const override { return {1000, 700}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tag;
    class Separator;

    // VXPreviewController::Host
    void layoutChanged() override;
    void canvasesHiddenChanged(bool hidden) override;
    void setCanvasRotation(double degrees) override;

    QRect toWidget(Rect r, double rootHeight) const;

    std::unique_ptr<VXPreviewController> controller_;
    QWidget* mainContainer_ = nullptr;
    QWidget* compareContainer_ = nullptr;
    VXImageViewWidget* mainCanvas_ = nullptr;
    VXImageViewWidget* compareCanvas_ = nullptr;
    Separator* separator_ = nullptr;
    Tag* beforeTag_ = nullptr;
    Tag* afterTag_ = nullptr;
    QWidget* topShadow_ = nullptr;
    QPointer<vx::ui::VXInformativeView> informative_;
    ObserverToken sliderObserver_;
};

}  // namespace vx::canvas
