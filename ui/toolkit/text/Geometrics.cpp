/*
 * Measures a plain string in a single style by wrapping it in a temporary one-run AttributedText.
 * The overloads that take a font pointer build default attributes around it and end in the same
 * measurement.
 */
#include "ui/toolkit/text/Geometrics.h"

#include "platform/Log.h"

#include <cfloat>

namespace vx::ui {

QSizeF Geometrics::sizeForWidthHeight(const QString& text, double width, double height,
                                      const AttributedText::Attributes& attributes) {
    return AttributedText(text, attributes).sizeForWidthHeight(width, height);
}

double Geometrics::heightForWidth(const QString& text, double width, const AttributedText::Attributes& attributes) {
    return AttributedText(text, attributes).heightForWidth(width);
}

double Geometrics::widthForHeight(const QString& text, double height, const AttributedText::Attributes& attributes) {
    return AttributedText(text, attributes).widthForHeight(height);
}

QSizeF Geometrics::sizeForWidthHeight(const QString& text, double width, double height, const QFont* font) {
    // A null font is logged and measures as zero; heightForWidth and widthForHeight with a font
    // pointer come through here too, so they then return 0.
    if (!font) {
        VX_LOG_ERROR("[QString sizeForWidth:height:font:]: Error: cannot compute size with nil font");
        return QSizeF(0, 0);
    }
    AttributedText::Attributes attributes;
    attributes.font = *font;
    return sizeForWidthHeight(text, width, height, attributes);
}

double Geometrics::heightForWidth(const QString& text, double width, const QFont* font) {
    return float(sizeForWidthHeight(text, width, FLT_MAX, font).height());
}

double Geometrics::widthForHeight(const QString& text, double height, const QFont* font) {
    // FLT_MAX as the width leaves line breaks in the text as the only wrapping, so this is the
    // width of the widest line that fits height.
    return float(sizeForWidthHeight(text, FLT_MAX, height, font).width());
}

}  // namespace vx::ui
