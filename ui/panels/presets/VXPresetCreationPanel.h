#pragma once
// The sheet that asks for a preset name. It checks the name against the
// preset manager before it closes and hands it back through the callback
// (called at most once per opening, on OK with a valid name or on Cancel).
// One panel per process; each opening resets the title (when changed), the
// text, the buttons and the error line.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class VXPresetManager;

namespace vx::ui {

class VXPresetCreationPanel : public QDialog {
public:
    using Callback = std::function<void(bool cancelled, const QString& name)>;

    static VXPresetCreationPanel& shared();
    // Opens the panel as a sheet (window-modal) on the parent window and returns at once.
    static void runPanelForWindow(QWidget* parent, const QString& title, const QString& text,
                                  const QString& okButtonTitle, Callback callback);
    // The manager names are checked against (tests give their own).
    static void setPresetManager(VXPresetManager* manager);
    static VXPresetManager& presetManager();

    QLineEdit* textField() const { return textField_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The text without its leading and trailing spaces (U+0020 only).
    QString validatedPresetName() const;
    void controlTextDidChange();
    void ok();
    void cancel();

private:
    VXPresetCreationPanel();
    void refuse(const QString& message, bool selectAll);
    void end(bool cancelled, const QString& name);

    QLineEdit* textField_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    Callback callback_;
};

}  // namespace vx::ui
