/*
 * Builds the histogram panel on the first call of view() and passes state between its widgets and
 * the layer controller. Notifications bring in new renders and clipping changes; the switches and
 * the zone bar send the user's choices back. The layer controller is asked for anew on each use,
 * so a change of document needs no rewiring here. Until the panel is built the widget pointers are
 * null, which is why the handlers test them first.
 */
#include "ui/canvas/bars/VXHistogramViewController.h"

#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/NotificationCenter.h"
#include "ui/canvas/bars/VXHistogramView.h"
#include "ui/canvas/bars/VXNumbersBarView.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vx::ui {

namespace {

// The switches' pictograms: a triangle pointing at the clipped end, dark for
// the shadows, light for the highlights.
QImage clipPictogram(bool highlights) {
    QImage image(10, 8, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    if (highlights) {
        path.moveTo(1, 7);
        path.lineTo(9, 7);
        path.lineTo(9, 1);
    } else {
        path.moveTo(1, 7);
        path.lineTo(9, 7);
        path.lineTo(1, 1);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(200, 200, 200), 1));
    p.setBrush(highlights ? QColor(240, 240, 240) : QColor(20, 20, 20));
    p.drawPath(path);
    return image;
}

}  // namespace

// The handlers capture this, so the tokens are kept in observers_ and must not outlive the
// controller. Notifications can arrive before the view exists.
VXHistogramViewController::VXHistogramViewController() {
    auto& center = vx::NotificationCenter::defaultCenter();
    observers_.emplace_back(center.addObserver(VXLayerControllerDidGenerateImagesNotification, nullptr,
                                               [this](const vx::Notification& n) { imageChanged(n); }));
    observers_.emplace_back(center.addObserver(VXLayerControllerClippingModeChangedNotification, nullptr,
                                               [this](const vx::Notification& n) { validateClipping(n); }));
    observers_.emplace_back(center.addObserver(VXLayerControllerNewImageIsSetNotification, nullptr,
                                               [this](const vx::Notification& n) { newImageDidSet(n); }));
}

VXHistogramViewController::~VXHistogramViewController() {
    observers_.clear();
    // view_ is a QPointer: if a parent widget has already deleted the panel it reads null and the
    // delete does nothing. The child widgets go with the panel.
    delete view_.data();
}

QWidget* VXHistogramViewController::view() {
    if (!view_) loadView();
    return view_;
}

void VXHistogramViewController::loadView() {
    auto* view = new VXView;
    view_ = view;
    view->setBackgroundColor(QColor(30, 30, 30));
    // The histogram takes the upper 110 points and the zone bar the 30 below, 140 in all.
    view->resize(kWidth, kHistogramHeight + kNumbersBarHeight);

    histogramView_ = new VXHistogramView(view);
    histogramView_->setGeometry(0, 0, kWidth, kHistogramHeight);
    numbersBarView_ = new VXNumbersBarView(view);
    numbersBarView_->setGeometry(0, kHistogramHeight, kWidth, kNumbersBarHeight);
    numbersBarView_->setTarget(this);
    numbersBarView_->setAction(VXSelector<VXNumbersBarView>::of(&VXHistogramViewController::intensityLevelsChanged));

    auto makeSwitch = [&](bool highlights) {
        auto* button = new VXButton(view);
        button->setThreePartNames("button", "button_on");
        button->setBehavior(VXAbstractButton::Toggle);
        button->setPictogram(clipPictogram(highlights));
        button->setTarget(this);
        button->setAction(VXSelector<VXAbstractButton>::of(highlights ? &VXHistogramViewController::toggleHighlightsPeak
                                                                      : &VXHistogramViewController::toggleShadowsPeak));
        // Both switches sit 4 points in from their edge: shadows from 4 to 26, highlights from 274
        // to 296.
        button->setGeometry(highlights ? kWidth - 4 - 22 : 4, 4, 22, 16);
        return button;
    };
    // Made after the histogram view, their sibling, so Qt stacks the switches above it and they
    // get their own clicks.
    shadowsClipButton_ = makeSwitch(false);
    highlightsClipButton_ = makeSwitch(true);

    // The pointer over the histogram shows the unselected zones.
    histogramView_->setAttribute(Qt::WA_Hover, true);
    histogramView_->installEventFilter(this);
    // The unselected zones start hidden, matching a pointer that is not yet over the histogram.
    numbersBarView_->hideUnactiveNumbersBarCells();
    // Stays 0 until the panel has been built, so view() has to be called before requiredHeight()
    // is of use.
    requiredHeight_ = view->height();
}

// Only observes the pointer: the event still goes to the base class, whose result lets the
// histogram view handle it as usual.
bool VXHistogramViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == histogramView_) {
        if (event->type() == QEvent::Enter) mouseEntered();
        if (event->type() == QEvent::Leave) mouseExited();
    }
    return QObject::eventFilter(watched, event);
}

// Null when no provider is set or when the provider has no controller to give; callers must check.
std::shared_ptr<VXLayerController> VXHistogramViewController::layerController() const {
    return layerController_ ? layerController_() : nullptr;
}

void VXHistogramViewController::mouseEntered() {
    if (histogramEnabled_ && numbersBarView_) numbersBarView_->showUnactiveNumbersBarCells();
}

void VXHistogramViewController::mouseExited() {
    if (histogramEnabled_ && numbersBarView_) numbersBarView_->hideUnactiveNumbersBarCells();
}

void VXHistogramViewController::imageChanged(const vx::Notification& notification) {
    auto thumbnail = notification.objectForKey<VXImage>(VXLayerControllerThumbnailKey);
    auto image = notification.objectForKey<VXImage>(VXLayerControllerImageKey);
    // The thumbnail is what gets counted; the full image only has to be present in the
    // notification. Without either one, the previous histogram stays.
    if (thumbnail && image && histogramView_) histogramView_->setImage(std::move(thumbnail));
}

void VXHistogramViewController::newImageDidSet(const vx::Notification&) {
    // Clears the old photo's histogram at once; the next imageChanged with both images fills it
    // again.
    if (histogramView_) histogramView_->setImage(nullptr);
}

// Carries the controller's clipping flags to the switches, the reverse of the two toggle methods,
// so the buttons follow changes made elsewhere. The switches are created with the view, so testing
// view_ covers them.
void VXHistogramViewController::validateClipping(const vx::Notification&) {
    auto controller = layerController();
    if (!controller || !view_) return;
    highlightsClipButton_->setPushed(controller->showHighlightsClipping());
    shadowsClipButton_->setPushed(controller->showShadowsClipping());
}

void VXHistogramViewController::toggleShadowsPeak(VXAbstractButton* button) {
    // Passes on the button's own state rather than flipping the controller's flag, so the two
    // cannot end up opposite.
    if (auto controller = layerController()) controller->setShowShadowsClipping(button->pushed());
}

void VXHistogramViewController::toggleHighlightsPeak(VXAbstractButton* button) {
    if (auto controller = layerController()) controller->setShowHighlightsClipping(button->pushed());
}

void VXHistogramViewController::intensityLevelsChanged(VXNumbersBarView* bar) {
    auto controller = layerController();
    if (!controller) return;
    std::vector<VXZoneColor> colors;
    // The colours are sent before the zones, so they are in place when the visible zones are set.
    // All content colours go each time, whichever zones are active.
    for (const auto& c : VXNumbersBarView::contentColors()) colors.push_back({c.red, c.green, c.blue});
    controller->setIntensityZoneColors(std::move(colors));
    std::vector<int> zones;
    for (std::int64_t n : bar->activeNumbers()) zones.push_back(int(n));
    // With no active numbers an empty list is sent, which replaces the earlier choice.
    controller->setVisibleIntensityZones(std::move(zones));
}

void VXHistogramViewController::resetHistogram() {
    if (numbersBarView_) numbersBarView_->resetCells();
}

// Disabling greys out the switches, stops clicks from changing the display type and hides the zone
// bar. New renders are still counted and drawn, as imageChanged does not look at this flag.
void VXHistogramViewController::setHistogramEnabled(bool enabled) {
    if (enabled == histogramEnabled_) return;
    histogramEnabled_ = enabled;
    if (!view_) return;
    shadowsClipButton_->setButtonEnabled(enabled);
    highlightsClipButton_->setButtonEnabled(enabled);
    histogramView_->setEnabled(enabled);
    numbersBarView_->setVisible(enabled);
}

}  // namespace vx::ui
