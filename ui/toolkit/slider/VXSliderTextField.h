#pragma once
// A one-line, display-only text of the slider (its title and its value):
// text colour, alignment, an optional black shadow one point right and down,
// and sizing to its text. Never takes the pointer: the slider view hit-tests.

#include "ui/toolkit/VXView.h"

#include <QColor>
#include <QString>

namespace vx::ui {

class VXSliderTextField : public VXView {
public:
    explicit VXSliderTextField(QWidget* parent = nullptr);

    const QString& stringValue() const { return text_; }
    void setStringValue(const QString& text);
    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    bool hasShadow() const { return shadow_; }
    void setShadow(bool shadow);

    // The width of a text in this field's font.
    double widthOfText(const QString& text) const;
    // The width the text needs: its own plus the field's margins.
    double fittingWidth() const;
    // Keeps the origin and height, takes the fitting width.
    void sizeToFit();

protected:
    void drawRect(QPainter& painter) override;

private:
    QString text_;
    QColor color_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool shadow_ = false;
};

}  // namespace vx::ui
