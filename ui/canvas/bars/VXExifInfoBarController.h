#pragma once
// The bar under the canvas with the photo's shooting data on the left (ISO,
// focal length, aperture, shutter, between thin rules) and its pixel size and
// bit depth on the right; below 100 % zoom with changed settings the shooting
// data give way to the zoom attention label. It also keeps the zoom value and
// range in a zoom control that is never shown in the bar.
//
// The texts and the layout are VXExifInfoBarModel's; this host measures the
// labels, places them (converting once to Qt's y-down space) and re-lays them
// out when the bar is resized.

#include "ui/canvas/bars/VXExifInfoBarModel.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QWidget;
class VXImage;

namespace vx {
class ObserverToken;
}

namespace vx::ui {

class VXBackgroundView;
class VXInfoBarControlView;
class VXInfoBarZoomControlView;
class VXZoomAttentionController;

class VXExifInfoBarController : public QObject {
public:
    static constexpr int kDefaultWidth = 1202;
    static constexpr int kHeight = 36;

    VXExifInfoBarController();
    ~VXExifInfoBarController() override;

    QWidget* view();

    // quarterTurned: the photograph is shown rotated left or right, its size upright.
    void presentImageData(const VXImage* image, bool quarterTurned = false);
    // The same, from the values the bar reads (tests and screens).
    void presentImageValues(const std::optional<VXExifInfoBarModel::ImageData>& data);

    QLabel* label(VXExifInfoBarModel::Label which) const { return labels_[which]; }
    const std::vector<VXBackgroundView*>& separators() const { return separators_; }
    VXInfoBarZoomControlView* zoomView() const { return zoomView_; }

    void refreshSubviews();
    void handleLayerChanges();
    void setZoom(double percent);
    double zoom() const;
    void setMinZoomMaxZoom(double minZoom, double maxZoom);
    void setShowZoom(bool show);
    bool showZoom() const;
    std::vector<int> availableZoomScales() const;
    void zoomChanged(VXInfoBarControlView* control);

    const std::function<void(int)>& zoomSwitchCallback() const { return zoomSwitchCallback_; }
    void setZoomSwitchCallback(std::function<void(int)> callback) { zoomSwitchCallback_ = std::move(callback); }
    VXZoomAttentionController* zoomAttentionViewController();

    // Whether the active layer holds settings a preset would keep; by default
    // the layer coordinator's preparePresetParameters() is not empty.
    void setChangedSettingsProvider(std::function<bool()> provider) { changedSettings_ = std::move(provider); }

    // Lays out the labels and rules for the view's size (also on every resize).
    void layoutLabels();

private:
    void loadView();
    void putSeparator(double x, int mask);

    QPointer<QWidget> view_;
    std::array<QLabel*, VXExifInfoBarModel::LabelCount> labels_{};
    std::vector<VXBackgroundView*> separators_;
    VXInfoBarZoomControlView* zoomView_ = nullptr;
    std::unique_ptr<VXZoomAttentionController> attention_;
    std::function<void(int)> zoomSwitchCallback_;
    std::function<bool()> changedSettings_;
    VXExifInfoBarModel::Texts texts_;
    // The zoom control's hidden flag, inverted (it is never placed in the bar).
    bool zoomShown_ = true;
    std::unique_ptr<vx::ObserverToken> layerObserver_;
};

}  // namespace vx::ui
