#pragma once
// The histogram panel: the histogram of every render, the shadows and
// highlights clipping switches tied to the layer-stack controller's overlays,
// and the intensity-zone bar whose choices go to its zone overlay. Built in
// code; the document's layer-stack controller is reached through a provider
// (the main window's current document).

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class VXLayerController;

namespace vx {
class ObserverToken;
struct Notification;
}  // namespace vx

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXHistogramView;
class VXNumbersBarView;

class VXHistogramViewController : public QObject {
public:
    using LayerControllerProvider = std::function<std::shared_ptr<VXLayerController>()>;

    // Wide enough for the zone bar's eleven tiles (11 x 27 points).
    static constexpr int kWidth = 300;
    static constexpr int kHistogramHeight = 110;
    static constexpr int kNumbersBarHeight = 30;

    VXHistogramViewController();
    ~VXHistogramViewController() override;

    QWidget* view();
    VXHistogramView* histogramView() const { return histogramView_; }
    VXNumbersBarView* numbersBarView() const { return numbersBarView_; }
    VXButton* shadowsClipButton() const { return shadowsClipButton_; }
    VXButton* highlightsClipButton() const { return highlightsClipButton_; }
    bool histogramEnabled() const { return histogramEnabled_; }
    void setHistogramEnabled(bool enabled);
    double requiredHeight() const { return requiredHeight_; }

    void setLayerControllerProvider(LayerControllerProvider provider) { layerController_ = std::move(provider); }

    void mouseEntered();
    void mouseExited();
    void imageChanged(const vx::Notification& notification);
    void newImageDidSet(const vx::Notification& notification);
    void validateClipping(const vx::Notification& notification);
    void toggleShadowsPeak(VXAbstractButton* button);
    void toggleHighlightsPeak(VXAbstractButton* button);
    void intensityLevelsChanged(VXNumbersBarView* bar);
    void resetHistogram();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    std::shared_ptr<VXLayerController> layerController() const;

    QPointer<QWidget> view_;
    VXHistogramView* histogramView_ = nullptr;
    VXNumbersBarView* numbersBarView_ = nullptr;
    VXButton* shadowsClipButton_ = nullptr;
    VXButton* highlightsClipButton_ = nullptr;
    bool histogramEnabled_ = true;
    double requiredHeight_ = 0;
    LayerControllerProvider layerController_;
    std::vector<vx::ObserverToken> observers_;
};

}  // namespace vx::ui
