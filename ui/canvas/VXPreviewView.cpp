#include "ui/canvas/VXPreviewView.h"

#include "engine/VXLayerController.h"
#include "engine/VXSliderInterface.h"
#include "platform/Localization.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/toolkit/SkinProvider.h"
#include "ui/toolkit/VXInformativeView.h"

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
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// An 80 × 20 tag: white centred text with a black shadow one point right and down.
class VXPreviewView::Tag : public QWidget {
public:
    Tag(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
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

    controller_ = std::make_unique<VXPreviewController>();
    compareContainer_ = new QWidget(this);
    mainContainer_ = new QWidget(this);
    compareCanvas_ = new VXImageViewWidget(&controller_->compareImageView(), compareContainer_);
    mainCanvas_ = new VXImageViewWidget(&controller_->mainImageView(), mainContainer_);
    separator_ = new Separator(this);
    beforeTag_ = new Tag(QString::fromStdString(VXLocalizedString("Before", "Before")), this);
    afterTag_ = new Tag(QString::fromStdString(VXLocalizedString("After", "After")), this);
    topShadow_ = new TopShadow(this);
    controller_->setHost(this);

    sliderObserver_ = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        VXSliderDidChangeStateNotification, nullptr, [this](const Notification& n) {
            const Value* value = n.userInfo.find("value");
            const std::int64_t state = value ? value->toInt64() : 0;
            std::shared_ptr<VXParameter> parameter;
            if (const VXSliderInterface* slider = VXSliderInterface::sliderForSender(n.object))
                parameter = slider->representedParameter();
            if (state == 0 || state == 4 || !parameter) {
                mainCanvas_->setInformativeOverlayView(nullptr);
                if (informative_) informative_->deleteLater();
                return;
            }
            if (informative_ && informative_->parameter() == parameter) return;
            if (informative_) informative_->deleteLater();
            // The canvas widget becomes the view's parent and owner.
            informative_ = ui::VXInformativeView::informativeViewForParameter(parameter).release();
            mainCanvas_->setInformativeOverlayView(informative_);
        }));
    // The compare canvas's widget counts as in the view tree until the mode says otherwise.
    controller_->validateViews();
    controller_->setRootBounds({0, 0, double(width()), double(height())});
}

VXPreviewView::~VXPreviewView() {
    sliderObserver_.reset();
    controller_->setHost(nullptr);
    // The canvases' widgets go before the cores they host.
    delete mainContainer_;
    delete compareContainer_;
}

void VXPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_->setRootBounds({0, 0, double(event->size().width()), double(event->size().height())});
}

QRect VXPreviewView::toWidget(Rect r, double rootHeight) const {
    return QRect(int(std::lround(r.x())), int(std::lround(rootHeight - r.maxY())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

void VXPreviewView::layoutChanged() {
    const auto& l = controller_->layout();
    const double H = l.bounds.height();
    mainContainer_->setGeometry(toWidget(l.mainContainer, H));
    mainCanvas_->setGeometry(0, 0, mainContainer_->width(), mainContainer_->height());
    compareContainer_->setGeometry(toWidget(l.compareContainer, H));
    compareCanvas_->setGeometry(0, 0, compareContainer_->width(), compareContainer_->height());
    // Without the curtain the compare canvas shows only beside or above the main one.
    compareContainer_->setVisible(l.compareContainerShown && !l.curtainShown);
    separator_->setGeometry(toWidget(l.separator, H));
    separator_->setVisible(l.separatorShown);
    beforeTag_->setGeometry(toWidget(l.beforeTag, H));
    afterTag_->setGeometry(toWidget(l.afterTag, H));
    beforeTag_->setVisible(l.tagsShown);
    afterTag_->setVisible(l.tagsShown);
    topShadow_->setGeometry(toWidget(l.topShadow, H));
    topShadow_->raise();
    beforeTag_->raise();
    afterTag_->raise();
}

void VXPreviewView::canvasesHiddenChanged(bool hidden) {
    mainCanvas_->setVisible(!hidden);
    compareCanvas_->setVisible(!hidden);
}

void VXPreviewView::setCanvasRotation(double degrees) {
    mainCanvas_->setFrameCenterRotation(degrees);
    compareCanvas_->setFrameCenterRotation(degrees);
}

}  // namespace vx::canvas
