#pragma once
// Text measurement for plain strings with a font or with attributes (the
// attributed forms are AttributedText's own). A missing font measures nothing
// and says so in the log.

#include "ui/toolkit/text/AttributedText.h"

#include <QFont>
#include <QSizeF>
#include <QString>

namespace vx::ui {

class Geometrics {
public:
    static QSizeF sizeForWidthHeight(const QString& text, double width, double height,
                                     const AttributedText::Attributes& attributes);
    static double heightForWidth(const QString& text, double width, const AttributedText::Attributes& attributes);
    static double widthForHeight(const QString& text, double height, const AttributedText::Attributes& attributes);

    // font may be null: zero size and one log line.
    static QSizeF sizeForWidthHeight(const QString& text, double width, double height, const QFont* font);
    static double heightForWidth(const QString& text, double width, const QFont* font);
    static double widthForHeight(const QString& text, double height, const QFont* font);
};

}  // namespace vx::ui
