/*
 * Paints a strip from two caps and a centre that takes the length between them. Callers either
 * hand over the images or give a base name, from which the piece names are built and looked up in
 * the shared provider. The vertical form uses the same arithmetic with top and bottom as the caps.
 */
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPainter>

#include <string>

namespace vx::ui {

namespace {
// The state suffix comes last: base "tab", part "left" and pushed give "tab_left_on".
std::string pieceName(std::string_view base, const char* part, bool pushed) {
    std::string name(base);
    name += '_';
    name += part;
    if (pushed) name += "_on";
    return name;
}
}  // namespace

void ThreePartDrawing::draw(QPainter& painter, const QRectF& rect, const QImage& start, const QImage& center,
                            const QImage& end, bool vertical) {
    const QSizeF a = start.isNull() ? QSizeF() : start.deviceIndependentSize();
    const QSizeF b = end.isNull() ? QSizeF() : end.deviceIndependentSize();
    if (!vertical) {
        const QRectF left(rect.left(), rect.top(), a.width(), rect.height());
        const QRectF right(rect.right() - b.width(), rect.top(), b.width(), rect.height());
        // Caps 10 and 12 points wide in a rectangle 100 wide leave a centre from 10 to 88. When
        // the caps need more than the whole length the centre is clamped to nothing, and the end
        // cap is painted over the start cap.
        const QRectF middle(left.right(), rect.top(), std::max(0.0, right.left() - left.right()), rect.height());
        if (!center.isNull() && middle.width() > 0) painter.drawImage(middle, center);
        if (!start.isNull()) painter.drawImage(left, start);
        if (!end.isNull()) painter.drawImage(right, end);
    } else {
        const QRectF top(rect.left(), rect.top(), rect.width(), a.height());
        const QRectF bottom(rect.left(), rect.bottom() - b.height(), rect.width(), b.height());
        const QRectF middle(rect.left(), top.bottom(), rect.width(), std::max(0.0, bottom.top() - top.bottom()));
        if (!center.isNull() && middle.height() > 0) painter.drawImage(middle, center);
        if (!start.isNull()) painter.drawImage(top, start);
        if (!end.isNull()) painter.drawImage(bottom, end);
    }
}

void ThreePartDrawing::drawNamed(QPainter& painter, const QRectF& rect, std::string_view base, bool pushed,
                                 double scale) {
    const auto skins = SkinProvider::shared();
    draw(painter, rect, skins->image(pieceName(base, "left", pushed), scale),
         skins->image(pieceName(base, "center", pushed), scale), skins->image(pieceName(base, "right", pushed), scale));
}

// Asks at the provider's default scale of 1, so the answer rests on the 1x images whatever the
// screen.
bool ThreePartDrawing::hasPieces(std::string_view base, bool pushed) {
    const auto skins = SkinProvider::shared();
    for (const char* part : {"left", "center", "right"})
        if (skins->image(pieceName(base, part, pushed)).isNull()) return false;
    return true;
}

}  // namespace vx::ui
