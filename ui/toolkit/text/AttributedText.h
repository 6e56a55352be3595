#pragma once
// Attributed text: runs of text with a font, a colour, a baseline offset, an
// underline and a shadow, plus a paragraph's alignment and first-line indent.
// It is measured the way the original measured (used rectangle of the laid-out
// text; a trailing line break adds no line) and painted with the shadow first
// (Qt's character formats have no shadow).

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace vx::ui {

class AttributedText {
public:
    struct Shadow {
        QColor color;
        QPointF offset;  // model space: (1, -1) falls right and down
    };
    struct Attributes {
        QFont font;
        QColor color = Qt::black;
        double baselineOffset = 0;  // points up
        bool underline = false;
        std::optional<Shadow> shadow;
    };
    struct Run {
        QString text;
        Attributes attributes;
    };

    AttributedText() = default;
    AttributedText(const QString& text, const Attributes& attributes) { append(text, attributes); }

    void append(const QString& text, const Attributes& attributes);
    const std::vector<Run>& runs() const { return runs_; }
    QString string() const;
    bool isEmpty() const { return string().isEmpty(); }
    int length() const { return int(string().size()); }

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
    double firstLineIndent() const { return firstLineIndent_; }
    void setFirstLineIndent(double indent) { firstLineIndent_ = indent; }

    // The size of the used rectangle when laid out in width × height; zero for empty text.
    QSizeF sizeForWidthHeight(double width, double height) const;
    double heightForWidth(double width) const;
    double widthForHeight(double height) const;

    // Paints into rect (Qt space), wrapping at its width, top-aligned.
    void draw(QPainter& painter, const QRectF& rect) const;

private:
    // Lays out the text (without a trailing line break); returns the used height.
    double layout(QTextLayout& layout, double width, double height, bool forShadow) const;

    std::vector<Run> runs_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    double firstLineIndent_ = 0;
};

}  // namespace vx::ui
