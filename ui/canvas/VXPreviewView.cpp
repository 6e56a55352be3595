/*
 * Turns the layout computed by the preview controller into widget geometry, and passes resizes and
 * navigator gestures back to it. The controller calls in through its host interface; layoutChanged
 * then reads the whole layout and applies it to the containers, curtain, separator, tags, gradient
 * control, navigator and shadow. The two canvas containers move between this view and the curtain
 * as the mode changes. The navigator and the gradient control are made on first need, and the
 * latter copies its starting state from the controller. Layout frames have y pointing up and are
 * flipped for Qt.
 */
#include "ui/canvas/VXPreviewView.h"

#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXSliderInterface.h"
#include "platform/Localization.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/PlainDisplayLayer.h"
#include "ui/canvas/overlays/VXGradientControlView.h"
#include "ui/canvas/overlays/VXSplitCompareView.h"
#include "ui/canvas/overlays/VXZoomViewController.h"
#include "ui/toolkit/VXInformativeView.h"
#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace vx::canvas {

// The 4-pt bar between the canvases.
class VXPreviewView::Separator : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0.8863f, 0.7176f, 0.3725f));
        p.setPen(Qt::black);
        // The half-point inset puts the one-pixel pen on pixel centres, so the outline stays
        // inside the widget. At a width of 4 the sides run at x 0.5 and 3.5, filling columns 0 and
        // 3.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// An 80 × 20 tag: white centred text with a black shadow one point right and down.
class VXPreviewView::Tag : public QWidget {
public:
    Tag(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        // Mouse events pass through the tag to whatever lies under it, so panning can start on the
        // text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font("Roboto");
        font.setPixelSize(16);
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(QColor(0, 0, 0, 200));
        p.drawText(QRectF(rect()).translated(1, 1), Qt::AlignCenter, text_);
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The holder of one canvas: the canvas fills it whoever places it (the
// layout, or the curtain in the curtain mode).
class VXPreviewView::Container : public QWidget {
public:
    using QWidget::QWidget;
    // Set after construction, because the canvas needs this container as its parent first. Until
    // then resizes are ignored.
    QWidget* canvas = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (canvas) canvas->setGeometry(rect());
    }
};

namespace {

// The strip along the top edge.
class TopShadow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QImage image = ui::SkinProvider::shared()->image("shadow_bar_top", devicePixelRatioF());
        if (!image.isNull()) {
            p.drawImage(QRectF(rect()), image);
            return;
        }
        // Without a skin image the strip fades from black at alpha 110 along the top edge to fully
        // transparent at the bottom.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 110));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }
};

}  // namespace

VXPreviewView::VXPreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(38, 38, 38));
    setPalette(pal);

    // The controller comes first because both canvas widgets are built on image views that it
    // owns.
    controller_ = std::make_unique<VXPreviewController>();
    compareContainer_ = new Container(this);
    mainContainer_ = new Container(this);
    compareCanvas_ = new VXImageViewWidget(&controller_->compareImageView(), compareContainer_);
    mainCanvas_ = new VXImageViewWidget(&controller_->mainImageView(), mainContainer_);
    compareContainer_->canvas = compareCanvas_;
    mainContainer_->canvas = mainCanvas_;
    curtain_ = new VXSplitCompareView(this);
    curtain_->hide();
    curtain_->setDraggingCallback([this](bool dragging) {
        controller_->mainImageView().setIgnoresInvalidateCursor(dragging);
        controller_->compareImageView().setIgnoresInvalidateCursor(dragging);
    });
    separator_ = new Separator(this);
    beforeTag_ = new Tag(QString::fromStdString(VXLocalizedString("Before", "Before")), this);
    afterTag_ = new Tag(QString::fromStdString(VXLocalizedString("After", "After")), this);
    topShadow_ = new TopShadow(this);
    // The host callbacks use the canvases, curtain, separator and tags without null tests, so the
    // controller learns of this view after they exist.
    controller_->setHost(this);
    controller_->setNavigatorSize({VXZoomViewController::kPanelWidth, VXZoomViewController::kPanelHeight});

    sliderObserver_ = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        VXSliderDidChangeStateNotification, nullptr, [this](const Notification& n) {
            const Value* value = n.userInfo.find("value");
            const std::int64_t state = value ? value->toInt64() : 0;
            std::shared_ptr<VXParameter> parameter;
            if (const VXSliderInterface* slider = VXSliderInterface::sliderForSender(n.object))
                parameter = slider->representedParameter();
            // A missing value counts as state 0. States 0 and 4, or a sender that yields no
            // parameter, take the overlay off the canvas; other states show it for the slider's
            // parameter.
            if (state == 0 || state == 4 || !parameter) {
                mainCanvas_->setInformativeOverlayView(nullptr);
                if (informative_) informative_->deleteLater();
                return;
            }
            // Repeated notifications for the same parameter keep the present overlay instead of
            // rebuilding it at each step of a drag.
            if (informative_ && informative_->parameter() == parameter) return;
            if (informative_) informative_->deleteLater();
            // The canvas widget becomes the view's parent and owner.
            informative_ = ui::VXInformativeView::informativeViewForParameter(parameter).release();
            mainCanvas_->setInformativeOverlayView(informative_);
        }));
    // The compare canvas's widget counts as in the view tree until the mode says otherwise.
    controller_->validateViews();
    // Qt holds back the first resize event until the widget is shown, so the starting size is
    // handed over here.
    controller_->setRootBounds({0, 0, double(width()), double(height())});
}

void VXPreviewView::setCanvasBackground(const QBrush& brush) {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, brush);
    setPalette(pal);
    mainCanvas_->setBackground(brush);
    compareCanvas_->setBackground(brush);
    update();
}

// Order matters. The observer's lambda and the host pointer both lead back to this view, so they
// are cut first. The curtain then releases the containers, which are deleted by hand: left to the
// QWidget base destructor, they would die after controller_, while their canvases still refer to
// its image views.
VXPreviewView::~VXPreviewView() {
    sliderObserver_.reset();
    controller_->setHost(nullptr);
    // The canvases' widgets go before the cores they host.
    curtain_->setBackgroundView(nullptr);
    curtain_->setCompareView(nullptr);
    delete mainContainer_;
    delete compareContainer_;
    // The navigator is destroyed with the members, after this body, and must not call its delegate
    // in between.
    if (zoomViewController_) zoomViewController_->setDelegate(nullptr);
}

void VXPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_->setRootBounds({0, 0, double(event->size().width()), double(event->size().height())});
}

// Flips a y-up frame into Qt's y-down coordinates by measuring its top edge from the root's top.
// With a root height of 700, a frame at y 600 with height 80 has maxY 680 and lands at a widget y
// of 20.
QRect VXPreviewView::toWidget(Rect r, double rootHeight) const {
    return QRect(int(std::lround(r.x())), int(std::lround(rootHeight - r.maxY())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

void VXPreviewView::placeContainer(Container* container, Rect frame, double rootHeight, bool shown) {
    // The container may still belong to the curtain. Reparenting hides a widget in Qt, so
    // visibility is set last.
    if (container->parentWidget() != this) container->setParent(this);
    container->setGeometry(toWidget(frame, rootHeight));
    container->setVisible(shown);
}

// Applies the full layout each time rather than a difference, so it can be called again with an
// unchanged layout. The raise calls towards the end decide what covers what.
void VXPreviewView::layoutChanged() {
    const auto& l = controller_->layout();
    const double H = l.bounds.height();
    if (l.curtainShown) {
        curtain_->setGeometry(toWidget(l.curtain, H));
        curtain_->setBackgroundView(mainContainer_);
        curtain_->setCompareView(compareContainer_);
        curtain_->show();
    } else {
        // The curtain hands its content views back.
        curtain_->setCompareView(nullptr);
        curtain_->setBackgroundView(nullptr);
        curtain_->hide();
        placeContainer(compareContainer_, l.compareContainer, H, l.compareContainerShown);
        placeContainer(mainContainer_, l.mainContainer, H, true);
        // A reparented child lands on top of its siblings, so the order of the two containers is
        // restored here: where they overlap, the main one covers the compare one.
        compareContainer_->stackUnder(mainContainer_);
    }
    separator_->setGeometry(toWidget(l.separator, H));
    separator_->setVisible(l.separatorShown);
    beforeTag_->setGeometry(toWidget(l.beforeTag, H));
    afterTag_->setGeometry(toWidget(l.afterTag, H));
    beforeTag_->setVisible(l.tagsShown);
    afterTag_->setVisible(l.tagsShown);
    if (l.gradientShown) {
        // The handle's frame is its unturned one; a quarter turn makes the widget its bounding box.
        Rect g = l.gradient;
        // The remainder keeps its sign, so 90 and 270 give 90, while -90 and -270 give -90; 0 and
        // 180 leave the frame as it is. A quarter turn swaps the sides about the same centre: x
        // 100, y 100, 200 by 50 becomes x 175, y 25, 50 by 200.
        const int turn = int(std::lround(controller_->mainImageView().frameCenterRotation())) % 180;
        if (turn == 90 || turn == -90)
            g = {g.x() + (g.width() - g.height()) / 2, g.y() + (g.height() - g.width()) / 2, g.height(), g.width()};
        // This call creates the control if needed, which is why gradient_ can be used directly
        // below.
        gradientControlView().setGeometry(toWidget(g, H));
        gradient_->show();
        gradient_->raise();
    } else if (gradient_) {
        gradient_->hide();
    }
    if (l.navigatorShown) {
        QWidget* navigator = zoomViewController().view();
        // The navigator's view comes from its own controller and is adopted at its first showing.
        // When the navigator is off, the branch below checks that the view is loaded, so hiding
        // never builds one.
        if (navigator->parentWidget() != this) navigator->setParent(this);
        navigator->setGeometry(toWidget(l.navigator, H));
        navigator->show();
        navigator->raise();
    } else if (zoomViewController_ && zoomViewController_->isViewLoaded()) {
        zoomViewController_->view()->hide();
    }
    topShadow_->setGeometry(toWidget(l.topShadow, H));
    // Raised after the navigator and gradient control, so the shadow lies over them and the tags
    // over the shadow.
    topShadow_->raise();
    beforeTag_->raise();
    afterTag_->raise();
}

void VXPreviewView::canvasesHiddenChanged(bool hidden) {
    // Hides the canvases inside their containers, leaving the containers' own geometry and
    // visibility to layoutChanged.
    mainCanvas_->setVisible(!hidden);
    compareCanvas_->setVisible(!hidden);
}

void VXPreviewView::setCanvasRotation(double degrees) {
    mainCanvas_->setFrameCenterRotation(degrees);
    compareCanvas_->setFrameCenterRotation(degrees);
    // A control that does not exist yet needs no update, since gradientControlView reads the
    // current rotation when it creates one.
    if (gradient_) gradient_->setFrameCenterRotation(degrees);
}

// --- Accessories ---------------------------------------------------------------

VXZoomViewController& VXPreviewView::zoomViewController() {
    if (!zoomViewController_) {
        zoomViewController_ = std::make_unique<VXZoomViewController>();
        zoomViewController_->setDelegate(this);
        // Closing the navigator goes through the controller, so its zoom preview state changes
        // too, not just the widget.
        zoomViewController_->setCloseCallback([this] { controller_->toggleZoomPreviewEnabled(false); });
    }
    return *zoomViewController_;
}

VXGradientControlView& VXPreviewView::gradientControlView() {
    if (!gradient_) {
        gradient_ = new VXGradientControlView(this);
        gradient_->hide();
        // Rotation and callback changes are dropped while the control does not exist, so the
        // current values are fetched here along with the cursor flag.
        gradient_->setFrameCenterRotation(controller_->mainImageView().frameCenterRotation());
        gradient_->setCallback(controller_->gradientCallback());
        gradient_->setCursorDisabled(controller_->gradientCursorDisabled());
    }
    return *gradient_;
}

void VXPreviewView::curtainSetBoundingRect(Rect rect, bool animateSeparator) {
    curtain_->setBoundingRect(rect, animateSeparator);
}

void VXPreviewView::curtainSetSplitFactor(double factor) { curtain_->setSplitFactor(factor); }

// The navigator setters create the navigator when called before it was ever shown, so the values
// they carry are not lost.
void VXPreviewView::navigatorClear() { zoomViewController().clear(); }
void VXPreviewView::navigatorSetScale(double scale) { zoomViewController().setScale(scale); }
void VXPreviewView::navigatorSetVisibleRegion(Rect region) { zoomViewController().setVisibleRegion(region); }

void VXPreviewView::navigatorSetMinMaxCurrentScale(double min, double max, double current) {
    zoomViewController().setMinScaleMaxScaleCurrentScale(min, max, current);
}

void VXPreviewView::navigatorSetPreviewImage(const std::shared_ptr<VXImage>& thumbnail, Size originalSize) {
    // A null thumbnail is passed on as an empty QImage, with the original size unchanged.
    zoomViewController().setPreviewImage(thumbnail ? PlainDisplayLayer::pictureFromImage(*thumbnail) : QImage(),
                                         originalSize);
}

void VXPreviewView::navigatorSetOrientation(std::int32_t orientation) {
    zoomViewController().setOrientation(orientation);
}

// Queries do not create anything: without a navigator the answer is false, and gradientTilt
// likewise gives 0.
bool VXPreviewView::navigatorIsDragging() const { return zoomViewController_ && zoomViewController_->isDragging(); }

void VXPreviewView::gradientReset() { gradientControlView().reset(); }
void VXPreviewView::gradientSendCallback() { gradientControlView().sendCallback(); }
void VXPreviewView::gradientCallbackChanged() {
    if (gradient_) gradient_->setCallback(controller_->gradientCallback());
}
void VXPreviewView::gradientSetTilt(double radians) { gradientControlView().setTilt(radians); }
double VXPreviewView::gradientTilt() const { return gradient_ ? gradient_->tilt() : 0; }
void VXPreviewView::gradientSetCursorDisabled(bool disabled) { gradientControlView().setCursorDisabled(disabled); }

// The delegate methods carry gestures back to the controller. The sender is ignored, as this view
// has a single navigator.
void VXPreviewView::zoomViewControllerDidMoveRegionBy(VXZoomViewController*, Point offset) {
    controller_->zoomViewControllerDidMoveRegionBy(offset);
}

void VXPreviewView::zoomViewControllerDidChangeScale(VXZoomViewController*, double scale) {
    controller_->zoomViewControllerDidChangeScale(scale);
}

}  // namespace vx::canvas
