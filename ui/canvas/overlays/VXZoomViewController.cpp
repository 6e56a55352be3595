/*
 * Builds the navigator panel when first needed and links its parts to the owner. Region drags come
 * from the thumbnail's callback and slider moves from the slider's target, and both go on to the
 * delegate; the close button runs the close callback later, on the main queue. Scales are factors
 * towards the owner but percent in the fields and the slider. Range and scale are kept in fields,
 * so a panel built later starts with them, while a region given before that is dropped.
 */
#include "ui/canvas/overlays/VXZoomViewController.h"

#include "platform/DispatchQueue.h"
#include "ui/canvas/overlays/VXZoomView.h"
#include "ui/canvas/overlays/VXZoomViewControllerDelegate.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXMouseOverButton.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

namespace vx::canvas {

namespace {
// Frames in the panel's y-up points: the close button spans y 156 to 174, which leaves 6 below the
// top edge at 180.
constexpr QRectF kCloseFrame(6, 156, 18, 18);
constexpr QRectF kThumbFrame(10, 46, 180, 106);
constexpr QRectF kSliderFrame(8, 8, 150, 32);
constexpr QRectF kPercentFrame(160, 14, 34, 20);
}  // namespace

VXZoomViewController::VXZoomViewController() = default;

VXZoomViewController::~VXZoomViewController() {
    // A view placed under a parent is left for that parent to destroy; only a free one is deleted
    // here.
    if (view_ && !view_->parent()) delete view_.data();
}

QWidget* VXZoomViewController::view() {
    if (!view_) loadView();
    return view_;
}

void VXZoomViewController::loadView() {
    auto* root = new ui::VXView;
    view_ = root;
    root_ = root;
    root->resize(int(kPanelWidth), int(kPanelHeight));
    root->setBackgroundColor(QColor(28, 28, 30, 225));
    root->setCornerRadius(6);
    root->setAttribute(Qt::WA_TranslucentBackground);

    closeButton_ = new ui::VXMouseOverButton(root);
    closeButton_->setModelFrame(kCloseFrame);
    closeButton_->setTarget(this);
    closeButton_->setAction(ui::VXSelector<ui::VXMouseOverButton>::of(&VXZoomViewController::close));
    setCloseMode(false);

    zoomView_ = new VXZoomView(root);
    thumbFrame_ = kThumbFrame;
    placeThumbnail();
    zoomView_->setCallback([this](double dx, double dy) {
        if (delegate_) delegate_->zoomViewControllerDidMoveRegionBy(this, {dx, dy});
    });

    scaleSlider_ = new ui::VXSlider(root);
    scaleSlider_->setModelFrame(kSliderFrame);
    scaleSlider_->setMaxValue(max_);
    scaleSlider_->setMinValue(min_);
    scaleSlider_->setValue(scale_);
    scaleSlider_->setLabel(QStringLiteral("Zoom"));
    scaleSlider_->setShowsPlusSign(false);
    scaleSlider_->setShowsNotch(false);
    scaleSlider_->setTarget(ui::VXAction<ui::VXSlider>::to(this, &VXZoomViewController::scaleSliderValueDidChange));
    scaleSlider_->maximizeSliderRange();

    percentLabel_ = new QLabel(QStringLiteral("%"), root);
    percentLabel_->setGeometry(root->qtRectFromModel(kPercentFrame).toRect());
    QPalette palette = percentLabel_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    percentLabel_->setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(percentLabel_);
    shadow->setColor(Qt::black);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    percentLabel_->setGraphicsEffect(shadow);

    root->installEventFilter(this);
    closeButton_->installEventFilter(this);
}

// Swaps width and height about the same centre: (10, 46, 180, 106) has its centre at (100, 99) and
// becomes (47, 9, 106, 180).
QRectF VXZoomViewController::exchanged(const QRectF& frame) {
    const QPointF c = frame.center();
    return QRectF(c.x() - frame.height() / 2, c.y() - frame.width() / 2, frame.height(), frame.width());
}

void VXZoomViewController::placeThumbnail() {
    if (!zoomView_) return;
    // The widget is the bounding box of the turned frame.
    const bool quarter = thumbRotation_ == 90 || thumbRotation_ == 270;
    zoomView_->setGeometry(root_->qtRectFromModel(quarter ? exchanged(thumbFrame_) : thumbFrame_).toAlignedRect());
    zoomView_->setFrameCenterRotation(thumbRotation_);
}

void VXZoomViewController::setMinScaleMaxScaleCurrentScale(double minScale, double maxScale, double currentScale) {
    min_ = minScale * 100;
    max_ = maxScale * 100;
    scale_ = currentScale * 100;
    if (scaleSlider_) {
        scaleSlider_->setMaxValue(max_);
        scaleSlider_->setMinValue(min_);
        scaleSlider_->setValue(scale_);
    }
}

void VXZoomViewController::setScale(double scale) {
    // Compared in percent, as stored, so an unchanged scale leaves the slider alone.
    if (scale * 100 == scale_) return;
    scale_ = scale * 100;
    if (scaleSlider_) scaleSlider_->setValue(scale_);
}

void VXZoomViewController::setVisibleRegion(Rect region) {
    if (zoomView_) zoomView_->setRealRegion(region);
}

void VXZoomViewController::setPreviewImage(const QImage& image, Size originalSize) {
    // The picture is held by the thumbnail widget, so the panel has to be built first.
    if (!zoomView_) loadView();
    zoomView_->setImage(image, originalSize);
}

void VXZoomViewController::setOrientation(int orientation) {
    const double angle = orientation == 3 ? 180 : orientation == 8 ? 90 : orientation == 6 ? 270 : 0;
    thumbRotation_ = 0;
    // The old orientation's swap is undone before the new one is applied, or a change from 6 to 8
    // would put the frame back to its unswapped shape. With the frame from loadView, 6 gives (47,
    // 9, 106, 180); placeThumbnail swaps that once more, so the widget covers (10, 46, 180, 106)
    // with a rotation of 270.
    if (orientation_ == 6 || orientation_ == 8) thumbFrame_ = exchanged(thumbFrame_);
    orientation_ = orientation;
    if (orientation_ == 6 || orientation_ == 8) thumbFrame_ = exchanged(thumbFrame_);
    thumbRotation_ = angle;
    placeThumbnail();
}

void VXZoomViewController::clear() {
    if (zoomView_) zoomView_->clear();
}

bool VXZoomViewController::isDragging() const { return zoomView_ && zoomView_->isDragging(); }

void VXZoomViewController::setCloseMode(bool over) {
    closeMode_ = over;
    if (!closeButton_) return;
    // Both button pictures are the same, so the look depends on closeMode_ alone, which the event
    // filter switches.
    const QImage image = ui::SkinProvider::shared()->image(over ? "zoom_view_close_over" : "zoom_view_close");
    closeButton_->setNormalImage(image);
    closeButton_->setMouseOverImage(image);
}

void VXZoomViewController::scaleSliderValueDidChange(ui::VXSlider* slider) {
    if (!slider) return;
    scale_ = slider->value();
    // Back from percent to a factor: 150 on the slider is reported as 1.5.
    if (delegate_) delegate_->zoomViewControllerDidChangeScale(this, scale_ / 100);
}

void VXZoomViewController::close(ui::VXMouseOverButton*) {
    if (!closeCallback_) return;
    QPointer<VXZoomViewController> self(this);
    // Deferred so that the click's own handling ends before the owner takes the panel away. The
    // controller may be gone before the callback runs or because of it, hence a check on each side
    // of the call.
    DispatchQueue::main()->async([self] {
        if (!self || !self->closeCallback_) return;
        self->closeCallback_();
        // A panel taken out by the callback may get no Leave event, so the plain close picture is
        // put back here.
        if (self && self->view_ && !self->view_->parentWidget()) self->setCloseMode(false);
    });
}

bool VXZoomViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        if (watched == closeButton_) setCloseMode(true);
        if (view_) view_->setCursor(Qt::ArrowCursor);
    } else if (event->type() == QEvent::Leave) {
        if (watched == closeButton_) setCloseMode(false);
        if (watched == view_ && view_->parentWidget()) view_->parentWidget()->unsetCursor();
    }
    // The base class returns false, so the watched widgets still get their events.
    return QObject::eventFilter(watched, event);
}

}  // namespace vx::canvas
