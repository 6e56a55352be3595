#pragma once
// The floating zoom navigator: a thumbnail of the whole photo with the
// visible region framed, a zoom slider in percent and a close button. The
// owner feeds it the thumbnail, the region, the scale range and the photo's
// orientation, and hears region drags and slider moves through the delegate.

#include "platform/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class QImage;
class QLabel;
class QWidget;

namespace vx::ui {
class VXMouseOverButton;
class VXSlider;
class VXView;
}  // namespace vx::ui

namespace vx::canvas {

class VXZoomView;
class VXZoomViewControllerDelegate;

class VXZoomViewController : public QObject {
public:
    // The panel's size in points.
    static constexpr double kPanelWidth = 200;
    static constexpr double kPanelHeight = 180;

    VXZoomViewController();
    ~VXZoomViewController() override;

    // Built on first use.
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    ui::VXMouseOverButton* closeButton() const { return closeButton_; }
    VXZoomView* zoomView() const { return zoomView_; }
    ui::VXSlider* scaleSlider() const { return scaleSlider_; }
    QLabel* percentLabel() const { return percentLabel_; }

    VXZoomViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(VXZoomViewControllerDelegate* delegate) { delegate_ = delegate; }

    double min() const { return min_; }
    double max() const { return max_; }
    double scale() const { return scale_; }
    int orientation() const { return orientation_; }
    const std::function<void()>& closeCallback() const { return closeCallback_; }
    void setCloseCallback(std::function<void()> callback) { closeCallback_ = std::move(callback); }

    // Scales as factors (1 = 100 %).
    void setMinScaleMaxScaleCurrentScale(double minScale, double maxScale, double currentScale);
    void setScale(double scale);
    void setVisibleRegion(Rect region);
    // The thumbnail in working-space colours and the photo's size in pixels.
    void setPreviewImage(const QImage& image, Size originalSize);
    // The photo's EXIF orientation: the thumbnail turns with it.
    void setOrientation(int orientation);
    void clear();
    bool isDragging() const;

    // The thumbnail's frame before its rotation, in the panel (y up).
    QRectF thumbnailFrame() const { return thumbFrame_; }
    bool closeMode() const { return closeMode_; }
    void setCloseMode(bool over);

    void scaleSliderValueDidChange(ui::VXSlider* slider);
    void close(ui::VXMouseOverButton* sender = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    void placeThumbnail();
    static QRectF exchanged(const QRectF& frame);

    QPointer<QWidget> view_;
    ui::VXView* root_ = nullptr;
    ui::VXMouseOverButton* closeButton_ = nullptr;
    VXZoomView* zoomView_ = nullptr;
    ui::VXSlider* scaleSlider_ = nullptr;
    QLabel* percentLabel_ = nullptr;
    VXZoomViewControllerDelegate* delegate_ = nullptr;
    double min_ = 0, max_ = 0, scale_ = 0;
    int orientation_ = 0;
    std::function<void()> closeCallback_;
    QRectF thumbFrame_;
    double thumbRotation_ = 0;
    bool closeMode_ = false;
};

}  // namespace vx::canvas
