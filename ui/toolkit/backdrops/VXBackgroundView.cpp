/*
 * Paints a backdrop in layers, from the bottom up: the colour or the tiled pattern, the selection
 * outline, then the image. The setters store state that the next paint reads, and some of them
 * skip the redisplay when nothing has changed. Left presses are first classified by pressFor and
 * then acted on by the mouse handler.
 */
#include "ui/toolkit/backdrops/VXBackgroundView.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vx::ui {

VXBackgroundView::VXBackgroundView(QWidget* parent) : VXView(parent) {}

// An image of 100 by 50 in bounds of 200 by 200 is scaled by 2 in mode 1, giving 200 by 100 at (0,
// 50). Mode 2 scales it by 4, giving 400 by 200 at (-100, 0), so it overhangs the sides. Other
// modes, and an image with no size, take the whole bounds. Only the origin is rounded, not the
// size.
QRectF VXBackgroundView::imageRect(QSizeF image, QSizeF bounds, int contentMode) {
    QSizeF drawn = bounds;
    if (image.width() > 0 && image.height() > 0 && (contentMode == 1 || contentMode == 2)) {
        const double sx = bounds.width() / image.width(), sy = bounds.height() / image.height();
        const double s = contentMode == 1 ? std::min(sx, sy) : std::max(sx, sy);
        drawn = image * s;
    }
    return QRectF(std::round((bounds.width() - drawn.width()) * 0.5), std::round((bounds.height() - drawn.height()) * 0.5),
                  drawn.width(), drawn.height());
}

void VXBackgroundView::setBackgroundFill(const QColor& color) {
    color_ = color;
    update();
}

void VXBackgroundView::setPatternImageName(std::shared_ptr<const QString> name) {
    // Compares the pointers, not the text: an equal name in a new string object still redisplays.
    if (name == pattern_) return;
    pattern_ = std::move(name);
    update();
}

void VXBackgroundView::setBackgroundImage(const QImage& image) {
    if (image == image_) return;
    image_ = image;
    update();
}

void VXBackgroundView::setContentMode(int mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    // The observer hears only real changes, after the new mode is stored, so it can read
    // contentMode() itself.
    if (modeObserver_) modeObserver_(mode);
    if (!image_.isNull()) update();
}

VXBackgroundView::Press VXBackgroundView::pressFor(Qt::KeyboardModifiers modifiers) const {
    // The original's control key; Qt reports it as MetaModifier on macOS only, ControlModifier here.
    if (modifiers & Qt::ControlModifier) return Press::ContextMenu;
    return canMoveWindow_ ? Press::MoveWindow : Press::Swallow;
}

void VXBackgroundView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        VXView::mousePressEvent(event);
        return;
    }
    switch (pressFor(event->modifiers())) {
    case Press::ContextMenu: {
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, event->position().toPoint(), event->globalPosition().toPoint(),
                               event->modifiers());
        QApplication::sendEvent(this, &menu);
        break;
    }
    case Press::MoveWindow:
        if (QWindow* w = window()->windowHandle()) w->startSystemMove();
        break;
    case Press::Swallow:
        break;
    }
}

void VXBackgroundView::drawRect(QPainter& painter) {
    // A valid colour rules the pattern out even when it is fully transparent; setting an invalid
    // colour brings the pattern back.
    if (!color_.isValid() && pattern_ && !pattern_->isEmpty()) {
        const QImage tile = SkinProvider::shared()->image(pattern_->toStdString(), devicePixelRatioF());
        if (!tile.isNull()) {
            painter.save();
            QBrush brush(tile);
            // The pattern starts at the view's corner with drawPatternToImage, else at the window's.
            if (!patternToImage_) brush.setTransform(QTransform::fromTranslate(-mapTo(window(), QPoint()).x(), -mapTo(window(), QPoint()).y()));
            painter.fillRect(rect(), brush);
            painter.restore();
        }
    }
    if (color_.isValid()) painter.fillRect(rect(), color_);
    if (selectionFrame_) {
        painter.setPen(QPen(selectionFrameColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-point inset centres the one-point pen inside the edge, so the outline is not
        // cut off by the bounds.
        painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }
    // The name is looked up only while there is no image, and the result is kept. An image set
    // directly therefore wins, and a name that finds nothing is tried again at the next paint.
    if (image_.isNull() && !imageName_.isEmpty()) image_ = SkinProvider::shared()->image(imageName_.toStdString());
    if (!image_.isNull()) {
        const QRectF r = imageRect(image_.deviceIndependentSize(), QSizeF(width(), height()), contentMode_);
        painter.drawImage(qtRectFromModel(r), image_);
    }
}

}  // namespace vx::ui
