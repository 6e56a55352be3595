/*
 * Moves a view into a frameless window beside an anchor and closes it on Escape or a press
 * outside. showFromView places the window, installs the hide callback and the event monitor,
 * reports to the popover manager and then shows the window. Dismissing closes the window, and its
 * hide event runs closed(), which takes the view back, drops the monitor, reports the close and
 * calls the handler. Destroying the controller bypasses closed(), so the handler is not called.
 */
#include "ui/toolkit/services/VXPopoverViewController.h"

#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>

namespace vx::ui {

namespace {
// The popover's own window; tells its controller when it goes.
class PopoverWindow final : public QWidget {
public:
    std::function<void()> onHide;
    PopoverWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) { setAttribute(Qt::WA_DeleteOnClose); }

protected:
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // Moved to a local before the call, so code it runs can clear onHide, as the controller's
        // destructor does, without destroying the function being executed.
        if (auto f = std::move(onHide)) f();
    }
};
}  // namespace

VXPopoverViewController::VXPopoverViewController(QWidget* view) : view_(view) {}

VXPopoverViewController::~VXPopoverViewController() {
    monitor_.reset();
    if (window_) {
        // The window lives on until the event loop deletes it, so a later hide must not call into
        // the destroyed controller.
        static_cast<PopoverWindow*>(window_.data())->onHide = nullptr;
        if (shown_) VXPopoverManager::sharedManager().popoverDidClose(this);
        window_->deleteLater();
    }
}

void VXPopoverViewController::setView(QWidget* view) { view_ = view; }

bool VXPopoverViewController::isShown() const { return shown_ && window_ && window_->isVisible(); }

void VXPopoverViewController::showFromView(QWidget* anchor, QPointF offset) {
    if (!anchor || !view_ || isShown()) return;
    auto* window = new PopoverWindow;
    window_ = window;
    // The popover takes the view's own size; a view without one takes its size hint.
    QSize size = view_->size();
    if (view_->sizeHint().isValid() && !view_->testAttribute(Qt::WA_Resized)) size = view_->sizeHint();
    view_->setParent(window);
    view_->move(0, 0);
    view_->resize(size);
    // Changing the parent hides a widget, so the view has to be shown again to appear with the
    // window.
    view_->show();
    window->resize(size);

    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint at;
    // QRect's right() and bottom() are the last pixels inside, hence the + 1. For an anchor at
    // (100, 50) of 40 by 20 and a popover 80 wide, the centre x is 119 and Below gives (79, 70).
    // An unknown position also lands below.
    switch (position_) {
    case Above: at = QPoint(a.center().x() - size.width() / 2, a.top() - size.height()); break;
    case Left: at = QPoint(a.left() - size.width(), a.center().y() - size.height() / 2); break;
    case Right: at = QPoint(a.right() + 1, a.center().y() - size.height() / 2); break;
    default: at = QPoint(a.center().x() - size.width() / 2, a.bottom() + 1); break;
    }
    // The offset is in model space: a positive y moves the popover up.
    window->move(at + QPoint(int(offset.x()), -int(offset.y())));
    window->onHide = [this] { closed(); };

    const std::uint64_t mask = LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) |
                               LocalEventMonitor::maskOf(LocalEventMonitor::RightMouseDown) |
                               LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown);
    monitor_ = std::make_unique<LocalEventMonitor>(mask, [this](QObject*, QEvent* event) {
        const int type = LocalEventMonitor::eventTypeOf(event);
        // Tested before the key itself, so a mask with key down keeps Escape from closing the
        // popover too.
        if (eventsToSkip_ & LocalEventMonitor::maskOf(LocalEventMonitor::EventType(type))) return true;
        if (type == LocalEventMonitor::KeyDown) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                dismissAnimated(needsAnimations_);
                return false;
            }
            return true;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (window_ && !window_->geometry().contains(mouse->globalPosition().toPoint())) dismissAnimated(false);
        return true;
    });

    // Set before the window is shown, because closed() does nothing while this is false.
    shown_ = true;
    VXPopoverManager::sharedManager().popoverDidShow(this);
    if (needsAnimations_) {
        window->setWindowOpacity(0.0);
        // Without a start value the fade begins at the opacity just set, 0. The window owns the
        // animation, so closing in mid-fade takes both away.
        auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
        fade->setDuration(200);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    window->show();
}

void VXPopoverViewController::dismissAnimated(bool) {
    // Closing at once in both cases keeps the close order simple; the fade-out is cosmetic.
    if (window_ && shown_) window_->close();
}

void VXPopoverViewController::closed() {
    if (!shown_) return;
    shown_ = false;
    // The view goes back to its controller; the window deletes itself.
    if (view_ && window_ && view_->parent() == window_.data()) {
        // Taken out before the closing window is deleted, since a widget deletes its children.
        view_->hide();
        view_->setParent(nullptr);
    }
    // Safe inside the monitor's own call (see LocalEventMonitor).
    monitor_.reset();
    VXPopoverManager::sharedManager().popoverDidClose(this);
    if (closeHandler_) closeHandler_();
}

}  // namespace vx::ui
