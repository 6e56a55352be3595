/*
 * Runs a panel as a blocking call. showInWindow() keeps the event loop on its own stack and lends
 * its address to the overlay through loop_, which is set just while the call waits. Both the close
 * button and a close event end that loop, after which the parent is restored.
 */
#include "ui/toolkit/windows/VXOverlayWindow.h"

#include "ui/toolkit/InterfaceRegistry.h"

#include <QCloseEvent>
#include <QEventLoop>

#include <cmath>

namespace vx::ui {

VXOverlayWindow::VXOverlayWindow(QWidget* parent) : VXTopBarLessWindow(parent) {
    setWindowModality(Qt::ApplicationModal);
}

// Halves round away from zero: a parent at x 100, 801 wide, with a 400 wide overlay gives 100 +
// lround(200.5) = 301. A wider overlay gets a negative offset.
QPoint VXOverlayWindow::centredOrigin(const QRect& parent, QSize overlay) {
    return QPoint(parent.x() + int(std::lround((parent.width() - overlay.width()) * 0.5)),
                  parent.y() + int(std::lround((parent.height() - overlay.height()) * 0.5)));
}

int VXOverlayWindow::showInWindow(const std::string& className, QWidget* parent, std::function<void()> completion) {
    const auto nib = InterfaceRegistry::shared().load(className);
    if (!nib) return -1;
    std::unique_ptr<VXOverlayWindow> overlay = InterfaceRegistry::instantiateFirst<VXOverlayWindow>(*nib, nullptr);
    if (!overlay) return -1;
    overlay->completionBlock = std::move(completion);
    // Becomes null if the parent is destroyed while the nested loop runs, so the restoring steps
    // below are skipped.
    QPointer<QWidget> host(parent);
    if (host) setDimmed(host, true, true);
    if (host) overlay->move(centredOrigin(host->frameGeometry(), overlay->size()));
    QEventLoop loop;
    overlay->loop_ = &loop;
    overlay->show();
    loop.exec(QEventLoop::DialogExec);
    overlay->loop_ = nullptr;
    overlay->hide();
    if (host) {
        setDimmed(host, false, true);
        host->activateWindow();
    }
    return 0;
}

void VXOverlayWindow::close() {
    if (completionBlock) completionBlock();
    if (loop_) loop_->exit(0);
}

void VXOverlayWindow::closeEvent(QCloseEvent* event) {
    if (loop_) close();
    event->accept();
}

}  // namespace vx::ui
