#pragma once
// A display field that styles its localized text once per string value: a
// soft black shadow falling right and down (unless noNeedShadow), an optional
// underline in the field's text colour, and the attributes of the text's first
// character over both. A double click goes to the delegate; other clicks pass.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/text/AttributedText.h"

#include <optional>

namespace vx::ui {

class VXAttributedTextField;

class VXAttributedTextFieldDelegate {
public:
    virtual ~VXAttributedTextFieldDelegate() = default;
    // Whether the delegate takes double clicks at all (the method is optional).
    virtual bool respondsToDoubleClick() const { return false; }
    virtual void doubleClickFromTextField(VXAttributedTextField*) {}
};

class VXAttributedTextField : public VXView {
public:
    // The attributes a run has set; unset ones are absent, as in a dictionary.
    struct TextAttributes {
        std::optional<QFont> font;
        std::optional<QColor> color;
        std::optional<bool> underline;
        std::optional<QColor> underlineColor;
        std::optional<AttributedText::Shadow> shadow;
        bool operator==(const TextAttributes& o) const;
        // o's entries win over ours.
        void mergeFrom(const TextAttributes& o);
    };

    explicit VXAttributedTextField(QWidget* parent = nullptr);

    bool noNeedShadow = false;
    bool underlineText = false;
    bool drawHorizontalLine = false;

    VXAttributedTextFieldDelegate* textFieldDelegate() const { return delegate_; }
    void setTextFieldDelegate(VXAttributedTextFieldDelegate* d) { delegate_ = d; }

    QColor textColor() const { return textColor_; }
    // The system text colour (what an underline takes); the shown colour is setAttributedTextColor's.
    void setSystemTextColor(const QColor& c) { textColor_ = c; }

    void awakeFromNib();
    void setStringValue(const QString& key);
    QString stringValue() const { return text_; }
    // Recolours the shown text, keeping its other attributes.
    void setTextColor(const QColor& color);
    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& p) { placeholder_ = p; }

    // The attributes of the first character (empty text: none).
    std::optional<TextAttributes> firstCharacterAttributes() const;
    bool isStyled() const { return initialized_; }
    QColor horisontalLineColor() const { return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f); }

    // Whether a release of this click count was taken for the delegate.
    bool mouseUpWithClickCount(int clickCount);

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void customInitialization();
    TextAttributes plainAttributes() const;

    QString text_;
    QString placeholder_;
    std::optional<TextAttributes> attributes_;  // of the whole text (one run)
    QColor textColor_ = Qt::white;
    bool initialized_ = false;
    VXAttributedTextFieldDelegate* delegate_ = nullptr;
    ClickCounter clicks_;
};

}  // namespace vx::ui
