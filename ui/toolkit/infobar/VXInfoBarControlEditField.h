#pragma once
// The value field of the info-bar controls: when it takes the focus it tells
// its delegate, and selects its whole text once the click that focused it is
// over; Return performs its action.

#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace vx::ui {

class VXInfoBarControlEditField : public QLineEdit {
public:
    // What the field's owner answers to.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void fieldDidBecomeFirstResponder(VXInfoBarControlEditField* field) = 0;
    };

    explicit VXInfoBarControlEditField(QWidget* parent = nullptr);

    // A QObject that is also a Delegate; held weakly.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QObject> delegate_;
    std::function<void()> action_;
};

}  // namespace vx::ui
