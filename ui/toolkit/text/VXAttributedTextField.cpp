/*
 * Keeps one localized string with a single set of attributes for the whole text, and paints it
 * through AttributedText. A new string resets the attributes to the plain ones and styles them
 * once; initialized_ then blocks further styling until the next string. Presses and double clicks
 * feed one click counter, and the release reads it to decide whether the delegate is told.
 */
#include "ui/toolkit/text/VXAttributedTextField.h"

#include "platform/qt/QtLocalization.h"

#include <QMouseEvent>
#include <QPainter>

namespace vx::ui {

bool VXAttributedTextField::TextAttributes::operator==(const TextAttributes& o) const {
    // Two absent shadows are equal; one absent and one present are not.
    auto sameShadow = [](const std::optional<AttributedText::Shadow>& a, const std::optional<AttributedText::Shadow>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || (a->color == b->color && a->offset == b->offset);
    };
    return font == o.font && color == o.color && underline == o.underline && underlineColor == o.underlineColor &&
           sameShadow(shadow, o.shadow);
}

void VXAttributedTextField::TextAttributes::mergeFrom(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.color) color = o.color;
    if (o.underline) underline = o.underline;
    if (o.underlineColor) underlineColor = o.underlineColor;
    if (o.shadow) shadow = o.shadow;
}

VXAttributedTextField::VXAttributedTextField(QWidget* parent) : VXView(parent) {}

VXAttributedTextField::TextAttributes VXAttributedTextField::plainAttributes() const {
    TextAttributes a;
    a.font = font();
    a.color = textColor_;
    return a;
}

std::optional<VXAttributedTextField::TextAttributes> VXAttributedTextField::firstCharacterAttributes() const {
    if (text_.isEmpty()) return std::nullopt;
    return attributes_;
}

void VXAttributedTextField::awakeFromNib() {
    customInitialization();
    if (!placeholder_.isEmpty()) placeholder_ = vx::localized(placeholder_, "");
}

void VXAttributedTextField::setStringValue(const QString& key) {
    text_ = vx::localized(key, "");
    // Handing a plain string to the field gives it the field's own font and colour.
    attributes_ = plainAttributes();
    // Cleared so that customInitialization, which returns early for a styled text, runs for the
    // new one.
    initialized_ = false;
    customInitialization();
    update();
}

// Reads noNeedShadow and underlineText only at this point, so a later change of either waits for
// the next setStringValue. Empty text leaves initialized_ false, so styling can still happen once
// there is a text.
void VXAttributedTextField::customInitialization() {
    if (initialized_ || text_.isEmpty()) return;
    TextAttributes set;
    if (!noNeedShadow) set.shadow = AttributedText::Shadow{QColor::fromRgbF(0, 0, 0, 0.5f), QPointF(1, -1)};
    if (underlineText) {
        set.underline = true;
        set.underlineColor = textColor_;
    }
    // The text's own entries win. After setStringValue these are just font and colour, so the
    // shadow and underline chosen above survive the merge.
    if (auto first = firstCharacterAttributes()) set.mergeFrom(*first);
    text_ = vx::localized(text_, "");
    attributes_ = set;
    initialized_ = true;
}

// Changes the run's colour only: textColor_, which underlines and later strings take, stays as it
// is.
void VXAttributedTextField::setTextColor(const QColor& color) {
    TextAttributes a = firstCharacterAttributes().value_or(TextAttributes{});
    a.color = color;
    attributes_ = a;
    update();
}

bool VXAttributedTextField::mouseUpWithClickCount(int clickCount) {
    // Only a count of exactly 2 is taken; on false, mouseReleaseEvent hands the release to the
    // base.
    if (clickCount != 2 || !delegate_ || !delegate_->respondsToDoubleClick()) return false;
    delegate_->doubleClickFromTextField(this);
    return true;
}

void VXAttributedTextField::mousePressEvent(QMouseEvent* event) {
    clicks_.press(*event);
    VXView::mousePressEvent(event);
}

void VXAttributedTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    clicks_.press(*event);  // not passed to the base, which would count it as a second press
    event->accept();
}

void VXAttributedTextField::mouseReleaseEvent(QMouseEvent* event) {
    if (mouseUpWithClickCount(clicks_.clickCount())) {
        event->accept();
        return;
    }
    VXView::mouseReleaseEvent(event);
}

void VXAttributedTextField::drawRect(QPainter& painter) {
    if (text_.isEmpty()) return;
    const TextAttributes a = attributes_.value_or(plainAttributes());
    AttributedText::Attributes draw;
    draw.font = a.font.value_or(font());
    draw.color = a.color.value_or(textColor_);
    draw.underline = a.underline.value_or(false);
    draw.shadow = a.shadow;
    AttributedText(text_, draw).draw(painter, QRectF(rect()));
}

}  // namespace vx::ui
