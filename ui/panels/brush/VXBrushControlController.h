#pragma once
// The brush bar: the strip under the canvas while the user paints, erases or
// places a gradient in the active layer's mask. In brush and erase mode it
// shows the brush's size, opacity and softness, the zoom control, the button
// that opens the brush popover and the mask commands (show, clear, invert,
// fill); in gradient mode the gradient's angle and opacity with Apply and
// Cancel take the brush controls' place.
//
// The bar keeps the active layer's mask in step with its controls:
//   size (diameter, 10..400)  <->  mask brushRadius = size × 0.5
//   opacity (1..100)          <->  mask opacity  = opacity / 100
//   softness (0..100)         <->  mask softness = softness / 100
// The mask takes the values at every control change, the erase flag when it
// changes, and everything (erase flag included) when another layer becomes
// active; the controls read the mask when a new image is set and at the
// first activation after a document is set.
//
// Gradient and zoom events go to the main window through two stored
// callbacks (codes below). Main thread only.

#include "platform/NotificationCenter.h"

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class VXLayer;
class VXLayerController;
class VXMask;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXCellView;
class VXInfoBarControlView;
class VXInfoBarSizeControlView;
class VXInfoBarZoomControlView;
class VXUIImageView;
class VXView;

class VXBrushControlController : public QObject {
public:
    // First argument of the callback.
    enum class CallbackCode {
        Cancel = 0,
        Apply = 1,
        AngleChanged = 2,    // value: the stored tilt in radians
        OpacityChanged = 3,  // value: the gradient opacity 0..1
    };
    using Callback = std::function<void(CallbackCode code, double value)>;
    using ZoomSwitchCallback = std::function<void(int percent)>;

    static constexpr const char* kInterfaceName = "VXBrushControlController";
    static constexpr const char* kDefaultBrushImage = "br_preset_8";
    static constexpr int kMinBrushSize = 10, kMaxBrushSize = 400, kDefaultBrushSize = 250;
    static constexpr int kMinOpacity = 1, kMaxOpacity = 100, kDefaultOpacity = 100;
    static constexpr int kMinSoftness = 0, kMaxSoftness = 100, kDefaultSoftness = 50;
    static constexpr double kRadiusStep = 11.7;
    static constexpr double kSoftnessStep = 10;
    // The bar's size as the interface file has it.
    static constexpr int kDefaultWidth = 1202, kHeight = 36;

    // Observes the new-image and active-layer notifications; gradient opacity 1.
    VXBrushControlController();
    ~VXBrushControlController() override;

    // The bar, built on first use (loadView).
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadView();

    const std::shared_ptr<VXLayerController>& layerController() const { return layerController_; }
    void setLayerController(std::shared_ptr<VXLayerController> controller);
    // Always the coordinator's active layer.
    std::shared_ptr<VXLayer> layer() const;

    // --- Brush values (the controls' values, truncated) ---
    int brushSize() const;
    void setBrushSize(int size);
    int opacity() const;
    void setOpacity(int opacity);
    int softness() const;
    void setSoftness(int softness);
    void increaseRadius() { changeRadiusBy(kRadiusStep); }
    void decreaseRadius() { changeRadiusBy(-kRadiusStep); }
    void changeRadiusBy(double step);
    // "Increase" makes the brush harder: the softness value goes down.
    void increaseSoftness() { changeSoftnessBy(-kSoftnessStep); }
    void decreaseSoftness() { changeSoftnessBy(kSoftnessStep); }
    void changeSoftnessBy(double step);

    bool eraseMaskEnabled() const { return eraseMaskEnabled_; }
    void setEraseMaskEnabled(bool enabled);
    bool showMaskEnabled() const { return showMaskEnabled_; }
    bool penAdjustOpacity() const { return penAdjustOpacity_; }
    void setPenAdjustOpacity(bool enabled);
    bool penAdjustRadius() const { return penAdjustRadius_; }
    void setPenAdjustRadius(bool enabled);

    // Pushes softness, opacity, radius and the pen flags (not the erase flag)
    // into the active layer's mask, then updates the cursors.
    void updateMaskValues();
    // The controls take the active mask's values (new image set).
    void validateSliderValues();
    void validateSliderValues(const vx::Notification& notification);
    // The active layer changed (user info "current_layer", "prev_layer").
    void layerChanged(const vx::Notification& notification);
    // Action of the size, opacity and softness controls.
    void sliderChanged(VXCellView* control);

    // The pictogram shown beside the brush controls (a bundle image name).
    const QString& brushImageName() const { return brushImageName_; }
    void setBrushImage(const QString& name);

    // --- Cursors ---
    // None without an active layer or while its mask's radius is 0.
    std::optional<QCursor> currentBrushCursorInAdjustMode(bool adjustMode) const;
    // The size and softness controls slide with the adjust-mode brush cursor,
    // the opacity control with the left-right resize cursor.
    void updateCursors();

    // --- Mask commands ---
    void showMask(VXAbstractButton* sender);
    void toggleShowMask();
    void invertMask(VXAbstractButton* sender);
    void clearMask(VXAbstractButton* sender);
    void fillMask(VXAbstractButton* sender);
    // The menus' forms.
    void invertMask() { invertMask(nullptr); }
    void clearMask() { clearMask(nullptr); }
    void fillMask() { fillMask(nullptr); }

    // --- Gradient ---
    bool gradientModeActive() const;
    void setGradientModeActive(bool active);
    double gradientOpacity() const { return gradientOpacity_; }
    void setGradientOpacity(double opacity);
    double tiltInRadians() const { return tiltInRadians_; }
    void setTiltInRadians(double tilt);
    // The exact angle in degrees last handed to the angle control (which shows it truncated).
    double displayedAngle() const { return values_.angle; }
    double angleCorrection() const { return angleCorrection_; }
    void setAngleCorrection(double correction) { angleCorrection_ = correction; }
    // Actions of the angle and gradient-opacity controls, Apply and Cancel.
    void angleChanged(VXCellView* control);
    void valueChanged(VXCellView* control);
    void apply(VXAbstractButton* sender);
    void cancel(VXAbstractButton* sender);

    // --- Zoom ---
    double zoom() const;
    void setZoom(double zoom);
    void setMinZoom(double minZoom, double maxZoom);
    void zoomChanged(VXCellView* control);

    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    const ZoomSwitchCallback& zoomSwitchCallback() const { return zoomSwitchCallback_; }
    void setZoomSwitchCallback(ZoomSwitchCallback callback) { zoomSwitchCallback_ = std::move(callback); }

    // While a drop-down slider of the size, opacity or softness control is held.
    bool isAdjusting() const;
    // Closes every drop-down slider and the zoom menu.
    void hideAllPopups();

    // An optional view centred in the bar, kept left of the brush controls.
    QWidget* middleView() const { return middleView_; }
    void setMiddleView(QWidget* view);
    void validateMiddleViewFrame();

    // --- Parts of the bar (null until loaded) ---
    VXButton* dropdownButton() const { return dropdownButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXButton* cancelButton() const { return cancelButton_; }
    VXButton* showMaskButton() const { return showMaskButton_; }
    VXButton* clearButton() const { return clearButton_; }
    VXButton* invertButton() const { return invertButton_; }
    VXButton* fillButton() const { return fillButton_; }
    VXUIImageView* brushImageView() const { return brushImageView_; }
    VXView* brushView() const { return brushView_; }
    VXView* gradientView() const { return gradientView_; }
    VXInfoBarSizeControlView* radiusControl() const { return radiusControl_; }
    VXInfoBarSizeControlView* opacityControl() const { return opacityControl_; }
    VXInfoBarSizeControlView* softnessControl() const { return softnessControl_; }
    VXInfoBarZoomControlView* zoomView() const { return zoomView_; }
    VXInfoBarControlView* angleControlView() const { return angleControlView_; }
    VXInfoBarControlView* gradientOpacityControlView() const { return gradientOpacityControlView_; }

private:
    class BarView;
    void buildInterface();
    void layoutBar();
    void forgetParts();
    // Where the brush values live before the bar is built.
    struct Values {
        double size = kDefaultBrushSize, opacity = kDefaultOpacity, softness = kDefaultSoftness;
        double angle = 180, gradientOpacity = 100, zoom = 100, minZoom = 25, maxZoom = 300;
    };
    void setControlValue(VXInfoBarControlView* control, double& stored, double value);
    void takeMaskValues(const VXMask* mask);
    void pushAllValues(VXMask& mask) const;

    std::shared_ptr<VXLayerController> layerController_;
    Values values_;
    bool eraseMaskEnabled_ = false;
    bool showMaskEnabled_ = false;
    bool penAdjustOpacity_ = false;
    bool penAdjustRadius_ = false;
    bool gradientModeActive_ = false;
    double gradientOpacity_ = 1.0;
    double tiltInRadians_ = 0;
    double angleCorrection_ = 0;
    QString brushImageName_ = kDefaultBrushImage;
    Callback callback_;
    ZoomSwitchCallback zoomSwitchCallback_;

    QPointer<QWidget> view_;
    QPointer<QWidget> middleView_;
    VXButton* dropdownButton_ = nullptr;
    VXButton* applyButton_ = nullptr;
    VXButton* cancelButton_ = nullptr;
    VXButton* showMaskButton_ = nullptr;
    VXButton* clearButton_ = nullptr;
    VXButton* invertButton_ = nullptr;
    VXButton* fillButton_ = nullptr;
    VXUIImageView* brushImageView_ = nullptr;
    VXView* brushView_ = nullptr;
    VXView* gradientView_ = nullptr;
    VXInfoBarSizeControlView* radiusControl_ = nullptr;
    VXInfoBarSizeControlView* opacityControl_ = nullptr;
    VXInfoBarSizeControlView* softnessControl_ = nullptr;
    VXInfoBarZoomControlView* zoomView_ = nullptr;
    VXInfoBarControlView* angleControlView_ = nullptr;
    VXInfoBarControlView* gradientOpacityControlView_ = nullptr;

    vx::ObserverToken newImageObservation_;
    vx::ObserverToken activeLayerObservation_;
};

}  // namespace vx::ui
