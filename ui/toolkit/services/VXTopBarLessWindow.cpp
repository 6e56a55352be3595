/*
 * Dims a window with a black child laid over it, whose alpha goes to its target at once or by
 * animation. The overlay is found by name among the window's direct children and is kept, hidden,
 * after undimming, so it also carries the dimmed state between calls.
 */
#include "ui/toolkit/services/VXTopBarLessWindow.h"

#include "ui/toolkit/VXView.h"

#include <QEvent>
#include <QVariantAnimation>

namespace vx::ui {

namespace {

constexpr const char* kOverlayName = "VXDimmingView";

// Follows its window's size and swallows the mouse while it dims.
class DimmingView final : public VXView {
public:
    explicit DimmingView(QWidget* window) : VXView(window) {
        setObjectName(kOverlayName);
        setBackgroundColor(Qt::black);
        setAlphaValue(0);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    bool dimmed = false;
    QVariantAnimation* animation = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child does not follow its parent's size by itself. Returning false below leaves the
        // event to the window.
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
};

DimmingView* overlayOf(const QWidget* window) {
    return window ? window->findChild<DimmingView*>(kOverlayName, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

VXTopBarLessWindow::VXTopBarLessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {}

void VXTopBarLessWindow::setDimmed(QWidget* window, bool dimmed, bool animated) {
    // A window without an overlay counts as not dimmed, so undimming it creates nothing. Repeating
    // a request during a fade lets that fade run on.
    if (!window || isDimmed(window) == dimmed) return;
    DimmingView* overlay = overlayOf(window);
    if (!overlay) overlay = new DimmingView(window);
    overlay->dimmed = dimmed;
    overlay->show();
    overlay->raise();
    if (overlay->animation) {
        // Stopped short of its end, the old fade emits no finished signal, so its hide cannot
        // strike an overlay that is dimming again.
        overlay->animation->stop();
        delete overlay->animation;
        overlay->animation = nullptr;
    }
    const double target = dimmed ? kDimAlpha : 0.0;
    auto finish = [overlay, dimmed] {
        if (!dimmed) overlay->hide();
    };
    if (!animated) {
        overlay->setAlphaValue(target);
        finish();
        return;
    }
    auto* animation = new QVariantAnimation(overlay);
    overlay->animation = animation;
    // Starting from the alpha reached so far avoids a jump when a fade is reversed halfway.
    animation->setStartValue(overlay->alphaValue());
    animation->setEndValue(target);
    animation->setDuration(kDimDurationMs);
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay,
                     [overlay](const QVariant& v) { overlay->setAlphaValue(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, overlay, [overlay, finish] {
        // DeleteWhenStopped deletes the animation after this, so a kept pointer would dangle at
        // the next setDimmed.
        overlay->animation = nullptr;
        finish();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool VXTopBarLessWindow::isDimmed(const QWidget* window) {
    const DimmingView* overlay = overlayOf(window);
    return overlay && overlay->dimmed;
}

double VXTopBarLessWindow::dimAlpha(const QWidget* window) {
    const DimmingView* overlay = overlayOf(window);
    // isVisibleTo disregards whether the window itself is shown, so a hidden window that is dimmed
    // still reports its alpha.
    return overlay && overlay->isVisibleTo(const_cast<QWidget*>(window)) ? overlay->alphaValue() : 0.0;
}

}  // namespace vx::ui
