#pragma once
// The crop bar's width and height fields: a text field with a two-tone frame
// of its own (grey 50 around grey 28), no focus ring, skipped by keyboard
// navigation. Return ends editing (focus leaves the field) and is consumed.
// The action runs when editing ends after a change, or on Return.

#include <QLineEdit>

#include <functional>

namespace vx::ui {

class VXSizeTextLabel : public QLineEdit {
public:
    explicit VXSizeTextLabel(QWidget* parent = nullptr);

    bool colorWasSet() const { return colorWasSet_; }
    void setAction(std::function<void(VXSizeTextLabel*)> action) { action_ = std::move(action); }
    // The text as code sets it: not an edit, no action.
    void setStringValue(const QString& text);

    static QColor frameColor();
    static QColor fillColor();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void endEditing();

    bool colorWasSet_ = false;
    bool returnPressed_ = false;
    std::function<void(VXSizeTextLabel*)> action_;
};

}  // namespace vx::ui
