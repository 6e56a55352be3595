/*
 * Paints one tile and turns Qt's pointer events into model calls by tile index. Hover and
 * selection are not kept here: enter, leave, show and click go to the model, and the next paint
 * reads the cell back from it. The model must therefore outlive the tile's use of it, and the
 * index must stay in range, since cell() does not check it.
 */
#include "ui/canvas/bars/VXNumbersBarCell.h"

#include "ui/toolkit/RomanNumerals.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vx::ui {

namespace {

// One function shared by all tiles. While it is empty, updateTrackingAreas asks QCursor.
std::function<QPoint()>& pointerProvider() {
    static std::function<QPoint()> provider;
    return provider;
}

// A frame of line width 2 around bounds inset by `inset`: the band from
// inset - 1 to inset + 1 along each side, filled without antialiasing.
void strokeFrame(QPainter& p, int w, int h, int inset, const QColor& color) {
    // Inset 1 gives a = 0 and covers pixels 0 and 1 of each side; inset 2 gives a = 1 and covers
    // pixels 1 and 2.
    const int a = inset - 1;
    const int band = 2;
    p.fillRect(QRect(a, a, w - 2 * a, band), color);
    p.fillRect(QRect(a, h - a - band, w - 2 * a, band), color);
    p.fillRect(QRect(a, a, band, h - 2 * a), color);
    p.fillRect(QRect(w - a - band, a, band, h - 2 * a), color);
}

}  // namespace

VXNumbersBarCell::VXNumbersBarCell(VXNumbersBarModel* model, std::size_t index, QWidget* parent)
    : VXView(parent), model_(model), index_(index) {
    setMouseTracking(true);
}

QColor VXNumbersBarCell::selectedColor() {
    return QColor::fromRgbF(0.7960784435272217f, 0.6235294342041016f, 0.23137255012989044f, 1.0f);
}

void VXNumbersBarCell::setPointerLocationProvider(std::function<QPoint()> provider) {
    pointerProvider() = std::move(provider);
}

QImage VXNumbersBarCell::tileImage() const {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return {};
    const auto& c = cell();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const int grey = int(std::lround(c.backgroundIntensity * 255));
    image.fill(QColor(grey, grey, grey, 255));
    QPainter p(&image);
    // SourceIn replaces the opaque grey outright, so a colour with alpha 0 cuts the border out.
    // SourceOver would leave the grey there.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool active = c.active();
    if (active) strokeFrame(p, w, h, 1, Qt::black);
    QColor frame = c.enabled ? selectedColor() : contentColor();
    frame.setAlphaF(active ? 1.0f : 0.0f);
    // On an active tile this inset 2 frame covers the inner pixel of the black one, which leaves
    // black only on the outermost pixel.
    strokeFrame(p, w, h, active ? 2 : 1, frame);

    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    const QString text = QString::fromStdString(RomanNumerals::romanNumeral(c.number));
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(text), th = metrics.height();
    // Placed from the bottom-left in model space.
    const double x = std::floor((w - tw) / 2);
    // Rounding down from the bottom puts an odd spare pixel above the text: with h = 24 and th =
    // 13, yUp is 5 and the top is 6.
    const double yUp = std::floor((h - th) / 2);
    const float white = float(VXNumbersBarModel::labelWhite(c.backgroundIntensity));
    p.setPen(QColor::fromRgbF(white, white, white, 1.0f));
    p.drawText(QRectF(x, h - yUp - th, tw, th), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

void VXNumbersBarCell::drawRect(QPainter& painter) { painter.drawImage(QPointF(0, 0), tileImage()); }

// A tile clipped away by its parents still passes isVisible, so the visible region is checked too.
bool VXNumbersBarCell::visibleForPointer() const { return isVisible() && !visibleRegion().isEmpty(); }

void VXNumbersBarCell::enterEvent(QEnterEvent* event) {
    VXView::enterEvent(event);
    model_->mouseEntered(index_, visibleForPointer());
}

void VXNumbersBarCell::leaveEvent(QEvent* event) {
    VXView::leaveEvent(event);
    model_->mouseExited(index_, visibleForPointer());
}

void VXNumbersBarCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return VXView::mousePressEvent(event);
    model_->mouseDown(index_);
    event->accept();
}

void VXNumbersBarCell::updateTrackingAreas() {
    const QPoint global = pointerProvider() ? pointerProvider()() : QCursor::pos();
    if (rect().contains(mapFromGlobal(global)))
        model_->mouseEntered(index_, visibleForPointer());
    else
        model_->mouseExited(index_, visibleForPointer());
}

void VXNumbersBarCell::showEvent(QShowEvent* event) {
    VXView::showEvent(event);
    updateTrackingAreas();
}

}  // namespace vx::ui
