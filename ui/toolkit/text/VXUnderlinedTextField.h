#pragma once
// A white label that underlines its whole text while the pointer is over it
// and runs a handler when pressed (then drops the underline).

#include <QLabel>

#include <functional>

namespace vx::ui {

class VXUnderlinedTextField : public QLabel {
public:
    explicit VXUnderlinedTextField(QWidget* parent = nullptr);

    // The key is localized with itself as the comment; a null key shows nothing.
    void setStringValue(const QString& key, bool underlined);
    QString stringValue() const { return text(); }
    bool isUnderlined() const { return font().underline(); }

    void setMouseDownHandler(std::function<void()> handler) { mouseDownHandler_ = std::move(handler); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString key_;
    std::function<void()> mouseDownHandler_;
};

}  // namespace vx::ui
