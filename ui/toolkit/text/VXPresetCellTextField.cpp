/*
 * Sizes the editable field from its text's width and one line of its font; a read-only field keeps
 * the base hint.
 */
#include "ui/toolkit/text/VXPresetCellTextField.h"

#include <QFontMetrics>

namespace vx::ui {

QSize VXPresetCellTextField::sizeHint() const {
    if (isReadOnly()) return VXTextField::sizeHint();
    const QString measured = text().isEmpty() ? QStringLiteral("Test") : text();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(measured), metrics.height()};
}

}  // namespace vx::ui
