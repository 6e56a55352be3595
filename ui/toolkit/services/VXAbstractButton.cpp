/*
 * Draws a skinned button and turns a left press and release inside it into one action. The
 * appearance setters store their value and ask for a repaint, and drawRect layers skin, pictogram
 * and title from that state. A press starts tracking, moves switch the highlight as the pointer
 * crosses the edge, and the release ends tracking before the action goes out.
 */
#include "ui/toolkit/services/VXAbstractButton.h"

#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vx::ui {

namespace {
QPointF& classTextOffset() {
    static QPointF offset(0, 0);
    return offset;
}
}  // namespace

// During construction the virtual call reaches this class's commonInit and not an override, so a
// subclass has to call its own from its constructor.
VXAbstractButton::VXAbstractButton(QWidget* parent) : VXView(parent) { commonInit(); }

void VXAbstractButton::commonInit() {
    // The default is copied, so a later setDefaultTextOffset leaves existing buttons alone until
    // commonInit runs again, which also replaces an offset set on the button itself.
    textOffset_ = classTextOffset();
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    update();
}

QPointF VXAbstractButton::defaultTextOffset() { return classTextOffset(); }

void VXAbstractButton::setDefaultTextOffset(QPointF offset) { classTextOffset() = offset; }

void VXAbstractButton::setTextOffset(QPointF offset) {
    textOffset_ = offset;
    update();
}

void VXAbstractButton::setFontSize(double size) {
    fontSize_ = size;
    update();
}

void VXAbstractButton::setImageNames(std::string normal, std::string pushed) {
    normalImage_ = std::move(normal);
    pushedImage_ = std::move(pushed);
    update();
}

void VXAbstractButton::setThreePartNames(std::string normalBase, std::string pushedBase) {
    normalThreePart_ = std::move(normalBase);
    pushedThreePart_ = std::move(pushedBase);
    update();
}

void VXAbstractButton::setPictogram(const QImage& image) {
    pictogram_ = image;
    update();
}

void VXAbstractButton::setPushed(bool pushed) {
    if (pushed == pushed_) return;
    pushed_ = pushed;
    update();
}

void VXAbstractButton::setFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

void VXAbstractButton::setSelectedFontColor(const QColor& color) {
    selectedFontColor_ = color;
    update();
}

void VXAbstractButton::setButtonEnabled(bool enabled) {
    if (enabled == buttonEnabled_) return;
    buttonEnabled_ = enabled;
    // Disabling in the middle of a press ends the tracking, so the release that follows sends no
    // action and the highlight does not stay on.
    if (!enabled) highlighted_ = tracking_ = false;
    update();
}

void VXAbstractButton::setTitle(const QString& title) {
    title_ = title;
    update();
}

void VXAbstractButton::drawRect(QPainter& painter) {
    const bool down = showsPushed();
    const double scale = devicePixelRatioF();
    const QRectF bounds(0, 0, width(), height());
    // A button that takes no clicks says so: skin, pictogram and title at half strength.
    if (!buttonEnabled_) painter.setOpacity(painter.opacity() * 0.5);
    // A three-part name wins over single images. Without a pushed name the normal skin is drawn
    // while down as well.
    if (!normalThreePart_.empty()) {
        const std::string& base = down && !pushedThreePart_.empty() ? pushedThreePart_ : normalThreePart_;
        ThreePartDrawing::drawNamed(painter, bounds, base, false, scale);
    } else {
        const std::string& name = down && !pushedImage_.empty() ? pushedImage_ : normalImage_;
        if (!name.empty()) {
            const QImage image = SkinProvider::shared()->image(name, scale);
            if (!image.isNull()) painter.drawImage(bounds, image);
        }
    }
    if (!pictogram_.isNull()) {
        // Size in points, not pixels: a 32 pixel image with a device ratio of 2 counts as 16, and
        // in a button 40 wide it starts at (40 - 16) / 2 = 12.
        const QSizeF size = pictogram_.deviceIndependentSize();
        painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                          pictogram_);
    }
    if (!title_.isEmpty()) {
        QFont font = this->font();
        // Qt needs a pixel size above zero, so a font size of 0.3, which rounds to 0, becomes 1.
        font.setPixelSize(std::max(1, int(std::lround(fontSize_))));
        painter.setFont(font);
        painter.setPen(down ? selectedFontColor_ : fontColor_);
        // The offset is in model space: a positive y moves the title up.
        painter.drawText(bounds.translated(textOffset_.x(), -textOffset_.y()), Qt::AlignCenter, title_);
    }
}

void VXAbstractButton::mousePressEvent(QMouseEvent* event) {
    if (!buttonEnabled_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    tracking_ = true;
    highlighted_ = true;
    update();
}

void VXAbstractButton::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const bool inside = rect().contains(event->position().toPoint());
    // Qt keeps sending moves to the widget that took the press, even from outside it, so the
    // highlight can go off and come back before the release.
    if (inside != highlighted_) {
        highlighted_ = inside;
        update();
    }
}

void VXAbstractButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_ || event->button() != Qt::LeftButton) return;
    tracking_ = false;
    const bool inside = rect().contains(event->position().toPoint());
    highlighted_ = false;
    if (inside) {
        if (behavior_ == Toggle) pushed_ = !pushed_;  // before the action, which may read it
        update();
        sendAction();
        return;
    }
    update();
}

void VXAbstractButton::enterEvent(QEnterEvent* event) {
    VXView::enterEvent(event);
    if (mouseOver_) mouseOver_(true);
}

void VXAbstractButton::leaveEvent(QEvent* event) {
    VXView::leaveEvent(event);
    if (mouseOver_) mouseOver_(false);
}

}  // namespace vx::ui
