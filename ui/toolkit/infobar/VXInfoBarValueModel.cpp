/*
 * Keeps the value as label text and reads it back by parsing, so it is a whole number after each
 * set. Scrubbing, typing and zoom choices return a clamped number and leave the label to the
 * caller.
 */
#include "ui/toolkit/infobar/VXInfoBarValueModel.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vx::ui {

QString VXInfoBarValueModel::labelText(double value) const {
    // Infinity and NaN become 0, and the clamp keeps the cast inside qint64's range. With the
    // symbol "%", -3.7 gives "-3%".
    const double t = std::isfinite(value) ? std::trunc(value) : 0.0;
    QString text = QString::number(qint64(std::clamp(t, -9.0e18, 9.0e18)));
    if (specialSymbol.size() == 1) text += specialSymbol;
    return text;
}

double VXInfoBarValueModel::valueOfLabel(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto m = leading.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

double VXInfoBarValueModel::validated(double value) const {
    // If the bounds cross, maxValue wins.
    return std::min(std::max(value, minValue), maxValue);
}

void VXInfoBarValueModel::beginScrub(QPointF point) {
    scrubbing_ = true;
    scrubStartValue_ = value();
    scrubStart_ = point;
}

double VXInfoBarValueModel::scrubTo(QPointF point) {
    // Counted from the press, not from the last move: from 90 with a maximum of 100, 30 points
    // right gives 100, and moving back to 5 points right gives 95.
    return validated(scrubStartValue_ + (point.x() - scrubStart_.x()));
}

std::optional<double> VXInfoBarValueModel::commitTyped(const QString& typed) const {
    bool ok = false;
    double v = typed.trimmed().toDouble(&ok);
    // A number that is no number would pass every bound unclamped.
    if (ok && !std::isfinite(v)) return std::nullopt;
    // "50%" does not parse as a number, so its leading integer, 50, is used; "abc" gives 0, which
    // is then clamped.
    if (!ok) v = valueOfLabel(typed);
    return validated(v);
}

QStringList VXInfoBarValueModel::zoomMenuTitles() const {
    QStringList out;
    for (int z : predefinedZooms()) out << QString::number(z) + specialSymbol;
    return out;
}

QRectF VXInfoBarValueModel::panelFrame(QPointF controlOrigin, double controlWidth, QSizeF panel) {
    // A 180 wide panel under a 60 wide control at x 100 starts at 100 - 60 = 40.
    return QRectF(controlOrigin.x() - std::floor(float((panel.width() - controlWidth) / 2)),
                  controlOrigin.y() - panel.height() + 10, panel.width(), panel.height());
}

QRectF VXInfoBarValueModel::sliderFrame(QSizeF panel, double sliderHeight) {
    return QRectF(7, std::floor((panel.height() - sliderHeight) / 2) + 2, panel.width() - 14, sliderHeight);
}

bool VXInfoBarValueModel::closesPanel(const QRectF& panelFrame, QPointF point) {
    return !panelFrame.translated(0, -6).contains(point);
}

}  // namespace vx::ui
