#pragma once
// A modal panel shown over a dimmed parent window. The overlay is built by
// the interface named after its class; showing it dims the parent, centres the
// overlay on it and runs a modal loop until close(), which runs the completion
// before the loop ends (and so before the parent is undimmed).

#include "ui/toolkit/services/VXTopBarLessWindow.h"

#include <QPointer>

#include <functional>
#include <string>

class QEventLoop;

namespace vx::ui {

class VXOverlayWindow : public VXTopBarLessWindow {
public:
    explicit VXOverlayWindow(QWidget* parent = nullptr);

    // The overlay's origin centred on the parent's frame (global coordinates).
    static QPoint centredOrigin(const QRect& parent, QSize overlay);

    // Builds the interface `className`, shows its overlay over the parent and
    // returns when it closes: 0, or -1 when the interface holds no overlay.
    static int showInWindow(const std::string& className, QWidget* parent, std::function<void()> completion = {});

    std::function<void()> completionBlock;
    // The close button's action.
    void close();
    bool isRunning() const { return loop_ != nullptr; }

protected:
    // A close from outside (the window manager, a quit aborting the modal
    // session) ends the overlay as its close button does, so the parent is
    // never left dimmed under a hidden overlay.
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop* loop_ = nullptr;
};

}  // namespace vx::ui
