#include "ui/toolkit/outline/VXOutlineDisclosureView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vx::ui {

VXOutlineDisclosureView::VXOutlineDisclosureView(QWidget* parent) : VXView(parent) {}
VXOutlineDisclosureView::~VXOutlineDisclosureView() = default;

void VXOutlineDisclosureView::setImageName(const QString& name) {
    imageName_ = name;
    setImage(SkinProvider::shared()->image(name.toStdString(), devicePixelRatioF()));
}

void VXOutlineDisclosureView::setImage(const QImage& image) {
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull()) return;
    image_ = image;
    update();
}

void VXOutlineDisclosureView::setExpandable(bool expandable) {
    if (expandable == expandable_) return;
    expandable_ = expandable;
    imageOpacity_ = expandable ? 1.0 : 0.5;
    update();
}

void VXOutlineDisclosureView::setExpanded(bool expanded, bool animated) {
    update();
    expanded_ = expanded;
    const double target = expanded ? kExpandedAngle : 0.0;
    if (animation_) animation_->stop();
    if (!animated) {
        angle_ = target;
        return;
    }
    // Even a set to the present state runs its (invisible) turn, from the angle on screen.
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setEasingCurve(QEasingCurve::Linear);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
    }
    animation_->setDuration(kTurnMilliseconds);
    animation_->setStartValue(angle_);
    animation_->setEndValue(target);
    animation_->start();
}

void VXOutlineDisclosureView::resizeEvent(QResizeEvent* event) {
    VXView::resizeEvent(event);
    // A relayout settles the arrow at its state, but never cuts a turn short.
    if (!animation_ || animation_->state() == QAbstractAnimation::Stopped) setExpanded(expanded_, false);
}

void VXOutlineDisclosureView::drawRect(QPainter& painter) {
    if (image_.isNull()) return;
    const QRectF bounds(0, 0, width(), height());
    painter.save();
    painter.setOpacity(painter.opacity() * imageOpacity_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // About the centre; a negative model angle is clockwise on screen, which Qt's y-down rotate() calls positive.
    painter.translate(bounds.center());
    painter.rotate(-angle_);
    painter.translate(-bounds.center());
    painter.drawImage(bounds, image_);
    painter.restore();
}

}  // namespace vx::ui
