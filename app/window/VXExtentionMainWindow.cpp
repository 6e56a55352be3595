/*
 * Both ways onto the screen stop at a compile-time build flag, while hiding still goes through;
 * the pattern image is drawn by way of the window's palette.
 */
#include "app/window/VXExtentionMainWindow.h"

#include "platform/BuildVariant.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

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

void VXExtentionMainWindow::setPatternImage(const QImage& image) {
    patternImage_ = image;
    QPalette p = palette();
    // Without the application's own brush put back, the old pattern would stay in the window's
    // palette.
    if (image.isNull()) p.setBrush(QPalette::Window, QApplication::palette().brush(QPalette::Window));
    else p.setBrush(QPalette::Window, QBrush(image));
    setPalette(p);
}
