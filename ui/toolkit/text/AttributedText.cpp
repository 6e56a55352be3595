/*
 * Measures and paints runs of styled text through QTextLayout. Measuring and painting share
 * layout(), so both break lines at the same places for a given width. It joins the runs into one
 * string and turns each run into a format range. Painting may do this twice, first for the shadows
 * and then for the text on top.
 */
#include "ui/toolkit/text/AttributedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cfloat>
#include <cmath>

namespace vx::ui {

void AttributedText::append(const QString& text, const Attributes& attributes) {
    if (!text.isEmpty()) runs_.push_back({text, attributes});
}

QString AttributedText::string() const {
    QString s;
    for (const Run& r : runs_) s += r.text;
    return s;
}

double AttributedText::layout(QTextLayout& layout, double width, double height, bool forShadow) const {
    QString text = string();
    if (text.endsWith('\n')) text.chop(1);
    // A line separator breaks the line inside one QTextLayout and is one character like '\n', so
    // the run offsets computed below still match.
    text.replace('\n', QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(runs_.empty() ? QFont() : runs_.front().attributes.font);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Run& r : runs_) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(r.text.size());
        range.format.setFont(r.attributes.font);
        QColor color = r.attributes.color;
        // In the shadow pass a run without a shadow is still laid out, but in transparent, so the
        // other runs keep their positions.
        if (forShadow) color = r.attributes.shadow ? r.attributes.shadow->color : QColor(Qt::transparent);
        range.format.setForeground(color);
        range.format.setFontUnderline(r.attributes.underline);
        if (r.attributes.baselineOffset != 0) {
            const double h = QFontMetricsF(r.attributes.font).height();
            // Qt takes the baseline offset as a percentage of the font height: 3 at a height of 20
            // becomes 15.
            if (h > 0) range.format.setBaselineOffset(100.0 * r.attributes.baselineOffset / h);
        }
        formats.push_back(range);
        start += range.length;
    }
    layout.setFormats(formats);
    QTextOption option(alignment_);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        const double indent = first ? firstLineIndent_ : 0;
        line.setLineWidth(std::max(0.0, width - indent));
        line.setPosition(QPointF(indent, y));
        // The first line is kept even if it is taller than height. With lines of 14 and a height
        // of 30, the third would end at 42, so the loop stops and returns 28.
        if (y + line.height() > height + 0.001 && !first) {
            line.setPosition(QPointF(indent, y));
            break;
        }
        y += line.height();
        first = false;
    }
    layout.endLayout();
    return y;
}

QSizeF AttributedText::sizeForWidthHeight(double width, double height) const {
    if (isEmpty()) return QSizeF(0, 0);
    QTextLayout l;
    const double usedHeight = layout(l, width, height, false);
    double usedWidth = 0;
    for (int i = 0; i < l.lineCount(); ++i) {
        const QTextLine line = l.lineAt(i);
        // The line that overflowed height is still in the layout, so it is skipped here and does
        // not widen the result.
        if (line.y() + line.height() > usedHeight + 0.001) break;
        usedWidth = std::max(usedWidth, line.x() + line.naturalTextWidth());
    }
    // Rounds up to a thousandth, so 41.2304 gives 41.231 and the width is not reported too small.
    return QSizeF(std::ceil(usedWidth * 1000) / 1000, usedHeight);
}

double AttributedText::heightForWidth(double width) const { return float(sizeForWidthHeight(width, FLT_MAX).height()); }

double AttributedText::widthForHeight(double height) const { return float(sizeForWidthHeight(FLT_MAX, height).width()); }

void AttributedText::draw(QPainter& painter, const QRectF& rect) const {
    if (isEmpty()) return;
    bool anyShadow = false;
    for (const Run& r : runs_) anyShadow |= r.attributes.shadow.has_value();
    if (anyShadow) {
        QTextLayout shadow;
        layout(shadow, rect.width(), FLT_MAX, true);
        // Every run shares the first shadow's offset; runs without one are drawn clear.
        QPointF offset;
        for (const Run& r : runs_)
            if (r.attributes.shadow) {
                // The y offset is negated because model space points up and Qt down: (1, -1)
                // becomes (1, 1).
                offset = QPointF(r.attributes.shadow->offset.x(), -r.attributes.shadow->offset.y());
                break;
            }
        shadow.draw(&painter, rect.topLeft() + offset);
    }
    QTextLayout text;
    // Only the width of rect limits the text; lines past its bottom are still drawn.
    layout(text, rect.width(), FLT_MAX, false);
    text.draw(&painter, rect.topLeft());
}

}  // namespace vx::ui
