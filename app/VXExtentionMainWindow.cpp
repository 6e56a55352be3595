/*
 * Keeps the window off screen in extension builds; requests to hide still reach QMainWindow in
 * either build.
 */
#include "app/VXExtentionMainWindow.h"

#include "platform/BuildVariant.h"

void VXExtentionMainWindow::orderFront() {
    if constexpr (vx::kExtensionBuild) return;
    show();
    raise();
}

void VXExtentionMainWindow::setVisible(bool visible) {
    if constexpr (vx::kExtensionBuild) {
        if (visible) return;
    }
    QMainWindow::setVisible(visible);
}
