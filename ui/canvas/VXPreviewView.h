#pragma once
// The photo area's widgets: the root view of the preview controller. It owns
// the controller core, hosts its two canvases in their containers, draws the
// separator, the "Before" and "After" tags and the top shadow where the
// controller's layout puts them, shows the informative overlay of a dragged
// parameter slider over the main canvas, and turns resizes into the
// controller's frame observer.

#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/overlays/VXZoomViewControllerDelegate.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vx::ui {
class VXInformativeView;
}

namespace vx::canvas {

class VXGradientControlView;
class VXImageViewWidget;
class VXSplitCompareView;
class VXZoomViewController;

class VXPreviewView : public QWidget, private VXPreviewController::Host, private VXZoomViewControllerDelegate {
public:
    explicit VXPreviewView(QWidget* parent = nullptr);
    ~VXPreviewView() override;

    VXPreviewController& controller() { return *controller_; }
    VXImageViewWidget& mainCanvas() { return *mainCanvas_; }
    VXImageViewWidget& compareCanvas() { return *compareCanvas_; }
    VXSplitCompareView& splitCompareView() { return *curtain_; }
    // Made on first use.
    VXZoomViewController& zoomViewController();
    VXGradientControlView& gradientControlView();

    // The backdrop of the photo area and of both canvases around the picture.
    void setCanvasBackground(const QBrush& brush);

    QSize sizeHint() const override { return {1000, 700}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tag;
    class Separator;
    class Container;

    // VXPreviewController::Host
    void layoutChanged() override;
    void canvasesHiddenChanged(bool hidden) override;
    void setCanvasRotation(double degrees) override;
    void curtainSetBoundingRect(Rect rect, bool animateSeparator) override;
    void curtainSetSplitFactor(double factor) override;
    void navigatorClear() override;
    void navigatorSetScale(double scale) override;
    void navigatorSetVisibleRegion(Rect region) override;
    void navigatorSetMinMaxCurrentScale(double min, double max, double current) override;
    void navigatorSetPreviewImage(const std::shared_ptr<VXImage>& thumbnail, Size originalSize) override;
    void navigatorSetOrientation(std::int32_t orientation) override;
    bool navigatorIsDragging() const override;
    void gradientReset() override;
    void gradientSendCallback() override;
    void gradientSetTilt(double radians) override;
    double gradientTilt() const override;
    void gradientSetCursorDisabled(bool disabled) override;
    void gradientCallbackChanged() override;

    // VXZoomViewControllerDelegate
    void zoomViewControllerDidMoveRegionBy(VXZoomViewController* navigator, Point offset) override;
    void zoomViewControllerDidChangeScale(VXZoomViewController* navigator, double scale) override;

    void placeContainer(Container* container, Rect frame, double rootHeight, bool shown);

    QRect toWidget(Rect r, double rootHeight) const;

    std::unique_ptr<VXPreviewController> controller_;
    Container* mainContainer_ = nullptr;
    Container* compareContainer_ = nullptr;
    VXSplitCompareView* curtain_ = nullptr;
    std::unique_ptr<VXZoomViewController> zoomViewController_;
    VXGradientControlView* gradient_ = nullptr;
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
