/*
 * Shows a photo's camera data as a row of text labels parted by thin rules, and swaps some of them
 * for a zoom hint when the model asks for it. Image values become texts, the model turns the texts
 * and the bar's size into frames, and layoutLabels applies these and rebuilds the rules.
 * refreshSubviews then decides what is visible from the zoom and the changed-settings test. The
 * view is loaded lazily, and a hidden zoom control inside it holds the current zoom.
 */
#include "ui/canvas/bars/VXExifInfoBarController.h"

#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/BuildVariant.h"
#include "platform/NotificationCenter.h"
#include "ui/canvas/overlays/VXZoomAttentionController.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include <cmath>

namespace vx::ui {

namespace {

// Lays the labels out again whenever the bar is resized. It keeps a plain pointer to its owner,
// which deletes it in its destructor.
class InfoBarView : public QWidget {
public:
    explicit InfoBarView(VXExifInfoBarController* owner) : owner_(owner) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        owner_->layoutLabels();
    }

private:
    VXExifInfoBarController* owner_;
};

// A model-space frame (y up) in a parent of height h, as Qt's y-down rectangle.
QRect qtFrame(const QRectF& model, double h) {
    // The model's bottom edge is measured from below. With h 30, a frame at y 2 with height 20
    // gets a top of 8.
    return QRectF(model.x(), h - model.y() - model.height(), model.width(), model.height()).toRect();
}

}  // namespace

// Unless replaced, the test reports changed settings when the layer coordinator returns a
// non-empty set of preset parameters.
VXExifInfoBarController::VXExifInfoBarController()
    : changedSettings_([] { return !VXLayerCoordinator::preparePresetParameters().empty(); }) {}

VXExifInfoBarController::~VXExifInfoBarController() {
    // The observer's lambda captures this, so it goes first. Deleting the view also deletes its
    // child labels and rules; a null pointer, when no view was loaded, is harmless.
    layerObserver_.reset();
    delete view_.data();
}

QWidget* VXExifInfoBarController::view() {
    if (!view_) loadView();
    return view_;
}

void VXExifInfoBarController::loadView() {
    auto* view = new InfoBarView(this);
    view_ = view;
    // The widget is not visible yet, so Qt defers the resize event. Otherwise layoutLabels would
    // run before the labels below exist.
    view->resize(kDefaultWidth, kHeight);
    QFont font(ToolkitFonts::family());
    font.setPixelSize(13);
    for (auto& label : labels_) {
        label = new QLabel(view);
        label->setFont(font);
        label->setAutoFillBackground(false);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgbF(0.5803921568627451f, 0.5803921568627451f, 0.5803921568627451f));
        label->setPalette(pal);
        label->setGeometry(0, 0, 1, kHeight);
    }
    zoomView_ = new VXInfoBarZoomControlView;  // kept, never placed in the bar
    zoomView_->setParent(view);
    zoomView_->hide();
    // Until the owner gives the photo's zoom limits, any zoom the canvas can reach.
    zoomView_->setMinValue(1, 3200, 100);
    zoomView_->setValue(100);

    if (VXZoomAttentionController* attention = zoomAttentionViewController()) {
        QWidget* attentionView = attention->view();
        attentionView->setParent(view);
        // The hint keeps its own x and width and takes the bar's height.
        attentionView->setGeometry(attentionView->x(), 0, attentionView->width(), kHeight);
    }

    refreshSubviews();
    layerObserver_ = std::make_unique<vx::ObserverToken>(vx::NotificationCenter::defaultCenter().addObserver(
        kVXLayerDidChangeStateNotification, nullptr, [this](const vx::Notification&) { handleLayerChanges(); }));
}

VXZoomAttentionController* VXExifInfoBarController::zoomAttentionViewController() {
    // The extension's bar has no zoom attention.
    if constexpr (vx::kExtensionBuild) return nullptr;
    if (!attention_) {
        attention_ = std::make_unique<VXZoomAttentionController>();
        QPointer<VXExifInfoBarController> self(this);
        // The guarded pointer turns the handler into a no-op once this controller is gone. setZoom
        // does not notify anyone, so zoomChanged is called as well to report the new 100 percent.
        attention_->setZoomHandler([self] {
            if (!self) return;
            self->setZoom(100);
            self->zoomChanged(self->zoomView_);
        });
    }
    return attention_.get();
}

void VXExifInfoBarController::presentImageData(const VXImage* image, bool quarterTurned) {
    // The extension's camera-data bar shows no values.
    if constexpr (vx::kExtensionBuild) return;
    if (!image) {
        presentImageValues(std::nullopt);
        return;
    }
    // A quarter turn swaps the sides to match the picture as displayed: 6000 by 4000 is presented
    // as 4000 by 6000.
    const auto w = image->imageWidth(), h = image->imageHeight();
    presentImageValues(VXExifInfoBarModel::ImageData{image->exifData(), image->originalBitsPerComponent(),
                                                     quarterTurned ? h : w, quarterTurned ? w : h});
}

void VXExifInfoBarController::presentImageValues(const std::optional<VXExifInfoBarModel::ImageData>& data) {
    // Loads the view first, because layoutLabels returns at once without one.
    view();
    texts_ = VXExifInfoBarModel::textsForImage(data);
    layoutLabels();
}

void VXExifInfoBarController::putSeparator(double x, int mask) {
    auto* rule = new VXBackgroundView(view_);
    const double w = VXExifInfoBarModel::kSeparatorWhite;
    rule->setBackgroundFill(QColor::fromRgbF(float(w), float(w), float(w), 1.0f));
    rule->setGeometry(qtFrame(VXExifInfoBarModel::separatorFrame(x, view_->height()), view_->height()));
    rule->setProperty("autoresizingMask", mask);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    rule->show();
    separators_.push_back(rule);
}

void VXExifInfoBarController::layoutLabels() {
    if (!view_) return;
    // Rule positions depend on the text widths, so the old rules are deleted and new ones made on
    // each pass.
    for (VXBackgroundView* rule : separators_) delete rule;
    separators_.clear();
    const QSizeF bar(view_->width(), view_->height());
    const auto layout = VXExifInfoBarModel::layout(texts_, bar, [&](const QString& text) {
        // Sized to fit: the text's extent; an empty label keeps no width.
        if (text.isEmpty()) return QSizeF(0, 0);
        // A throwaway label with the same font measures the text, so the size includes what QLabel
        // itself adds and the real labels stay untouched.
        QLabel probe;
        probe.setFont(labels_[0]->font());
        probe.setText(text);
        return QSizeF(probe.sizeHint());
    });
    for (int i = 0; i < VXExifInfoBarModel::LabelCount; ++i) {
        labels_[i]->setText(texts_[i]);
        labels_[i]->setGeometry(qtFrame(layout.frames[i], bar.height()));
    }
    for (const auto& s : layout.separators) putSeparator(s.x, s.autoresizingMask);
    // The new rules have just been shown, so those that the zoom hint displaces must be hidden
    // again.
    refreshSubviews();
}

void VXExifInfoBarController::refreshSubviews() {
    if (!view_) return;
    // Without a zoom-attention view (the extension) the values always show.
    const bool attention = attention_ && VXExifInfoBarModel::attention(zoom(), changedSettings_ && changedSettings_());
    if (attention_) attention_->view()->setVisible(attention);
    for (auto which : {VXExifInfoBarModel::ISO, VXExifInfoBarModel::FocalLength, VXExifInfoBarModel::Aperture,
                       VXExifInfoBarModel::Shutter})
        labels_[which]->setVisible(!attention);
    // Rules are judged by their position relative to the shutter label, so the labels must be in
    // place before this runs.
    const double shutterX = labels_[VXExifInfoBarModel::Shutter]->x();
    for (VXBackgroundView* rule : separators_)
        rule->setVisible(!(attention && VXExifInfoBarModel::separatorHidesForAttention(rule->x(), shutterX)));
}

void VXExifInfoBarController::handleLayerChanges() {
    // A layer change can alter the changed-settings result, which is looked at again just below
    // 100 percent: at 50 the bar refreshes, at 100 it does not.
    if (zoom() < 100) refreshSubviews();
}

void VXExifInfoBarController::setZoom(double percent) {
    view();
    // Stores the rounded percentage in the hidden control, without calling the zoom switch
    // callback.
    zoomView_->setValue(VXExifInfoBarModel::saturatingRound(percent));
    refreshSubviews();
}

// Gives whole percentages, so a stored 66.6 reads as 67. Before the view is loaded it is 100, the
// same value loadView sets.
double VXExifInfoBarController::zoom() const { return zoomView_ ? std::round(zoomView_->value()) : 100; }

void VXExifInfoBarController::setMinZoomMaxZoom(double minZoom, double maxZoom) {
    view();
    zoomView_->setMinValue(minZoom, maxZoom, 100);
}

void VXExifInfoBarController::setShowZoom(bool show) {
    view();
    zoomShown_ = show;
}

bool VXExifInfoBarController::showZoom() const { return zoomShown_; }

std::vector<int> VXExifInfoBarController::availableZoomScales() const { return VXInfoBarValueModel::predefinedZooms(); }

void VXExifInfoBarController::zoomChanged(VXInfoBarControlView* control) {
    // Reports the control's rounded value, and does nothing when no callback is set or the control
    // is null.
    if (zoomSwitchCallback_ && control) zoomSwitchCallback_(VXExifInfoBarModel::saturatingRound(control->value()));
}

}  // namespace vx::ui
