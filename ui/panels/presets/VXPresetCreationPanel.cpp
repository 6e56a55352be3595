/*
 * Asks for a preset name in one sheet that is reused for each request. A request fills the sheet,
 * stores its callback and opens it without waiting; the answer comes back later through that
 * callback. OK either refuses the name, which keeps the sheet open with a message, or ends the
 * sheet, while Cancel and Escape end it with an empty name. Both outcomes pass through one closing
 * step that hands over the callback and empties its slot, so a request is answered at most once.
 */
#include "ui/panels/presets/VXPresetCreationPanel.h"

#include "effects/presets/VXPresetManager.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/windows/VXSheetPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx::ui {

namespace {

// Not owned here; null means the shared manager, which is looked up at each use.
VXPresetManager* gManager = nullptr;

VXPresetManager& manager() { return gManager ? *gManager : VXPresetManager::sharedManager(); }

}  // namespace

void VXPresetCreationPanel::setPresetManager(VXPresetManager* m) { gManager = m; }

VXPresetManager& VXPresetCreationPanel::presetManager() { return manager(); }

VXPresetCreationPanel& VXPresetCreationPanel::shared() {
    // The sheet is a child of the window it was last shown on, which deletes
    // it when it goes; the next request makes it again.
    static QPointer<VXPresetCreationPanel> panel;
    if (!panel) panel = new VXPresetCreationPanel;
    return *panel;
}

VXPresetCreationPanel::VXPresetCreationPanel() {
    setObjectName("VXPresetCreationPanel");
    setWindowModality(Qt::WindowModal);
    setFixedSize(320, 124);
    setStyleSheet("QDialog { background: rgb(48,48,48); } QLabel { color: rgb(220,220,220); }"
                  "QLineEdit { background: rgb(30,30,30); color: white; border: 1px solid rgb(20,20,20);"
                  " padding: 2px; selection-background-color: rgb(201,174,110); }"
                  "QPushButton { background: rgb(72,72,72); color: rgb(230,230,230); border: 1px solid rgb(22,22,22);"
                  " border-radius: 3px; padding: 3px 16px; }"
                  "QPushButton:default { border-color: rgb(201,174,110); }"
                  "QPushButton:disabled { color: rgb(120,120,120); }");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    titleLabel_ = new QLabel(this);
    textField_ = new QLineEdit(this);
    errorLabel_ = new QLabel(this);
    QPalette red = errorLabel_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    errorLabel_->setPalette(red);
    // The dialog's style sheet colours every QLabel and outranks the palette, so the label needs a
    // sheet of its own to stay red.
    errorLabel_->setStyleSheet("color: red;");
    column->addWidget(titleLabel_);
    column->addWidget(textField_);
    column->addWidget(errorLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(this);
    okButton_ = new QPushButton(this);
    // Return in the text field presses this button, and does nothing while the button is disabled.
    okButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);
    column->addLayout(buttons);
    connect(textField_, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    // Escape closes the sheet as Cancel does.
    connect(this, &QDialog::rejected, this, [this] {
        // The slot is empty once a request has been answered, so a later rejection reports
        // nothing.
        if (callback_) cancel();
    });
}

void VXPresetCreationPanel::runPanelForWindow(QWidget* parent, const QString& title, const QString& text,
                                              const QString& okButtonTitle, Callback callback) {
    auto& panel = shared();
    if (panel.titleLabel_->text() != title) {
        panel.titleLabel_->setText(title);
        panel.textField_->clear();
    }
    // The slot holds one request at a time; this callback takes the place of whatever was there.
    panel.callback_ = std::move(callback);
    panel.textField_->setReadOnly(false);
    panel.textField_->setText(text);
    panel.okButton_->setText(okButtonTitle);
    // Set here as well because setText emits no textChanged when the text is the same as before.
    panel.okButton_->setEnabled(!panel.textField_->text().isEmpty());
    panel.cancelButton_->setText(vx::localized("Cancel"));
    panel.errorLabel_->hide();
    panel.errorLabel_->clear();
    QWidget* window = parent ? parent->window() : nullptr;
    // Passing the flags keeps the sheet a window of its own; setParent with only a parent would
    // embed it as a plain child. Reparenting also hides a widget, so it has to come before open().
    if (panel.parentWidget() != window) panel.setParent(window, panel.windowFlags() | Qt::Sheet);
    if (window) VXSheetPlacement::attach(&panel, window);
    panel.open();
    // With the proposed name selected, the first key typed replaces it.
    panel.textField_->selectAll();
    panel.textField_->setFocus();
}

// Strips only the space character from both ends and keeps inner ones: "  Warm Tone " has 12
// characters, b stops at 2 and e at 11, leaving "Warm Tone". Text made only of spaces gives an
// empty name.
QString VXPresetCreationPanel::validatedPresetName() const {
    QString s = textField_->text();
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QChar(0x20)) ++b;
    while (e > b && s[e - 1] == QChar(0x20)) --e;
    return s.mid(b, e - b);
}

void VXPresetCreationPanel::controlTextDidChange() {
    QString s = textField_->text();
    // Works on a copy, so the field keeps its spaces. A lone tab still enables the button, which
    // is why ok() checks the trimmed name again.
    s.remove(QChar(0x20));
    okButton_->setEnabled(!s.isEmpty());
}

// Leaves the sheet open and the callback waiting, so the user can correct the name and press OK
// again.
void VXPresetCreationPanel::refuse(const QString& message, bool selectAll) {
    errorLabel_->setText(message);
    errorLabel_->show();
    if (selectAll) textField_->selectAll();
}

void VXPresetCreationPanel::ok() {
    const QString name = validatedPresetName();
    const std::string utf8 = name.toStdString();
    // Besides a colon, a name that is blank once trimmed or that starts with a
    // dot cannot name a preset file (blank, or hidden from folder listings).
    if (!VXPresetManager::isValidNameForPreset(utf8) || name.trimmed().isEmpty() || name.startsWith('.')) {
        refuse(vx::localized("The name \"%@\" can't be used", "The name \"%@\" can't be used").replace("%@", name),
               false);
        return;
    }
    // Asked only for names that passed the checks above, so the message about a taken name always
    // concerns a usable one.
    if (manager().canAddPresetWithName(utf8)) {
        end(false, validatedPresetName());
        return;
    }
    refuse(vx::localized("This name is already taken", "This name is already taken"), true);
}

void VXPresetCreationPanel::cancel() { end(true, QString()); }

void VXPresetCreationPanel::end(bool cancelled, const QString& name) {
    hide();
    setResult(cancelled ? QDialog::Rejected : QDialog::Accepted);
    // Moved out before the call so the callback may start another request: clearing the slot
    // afterwards would wipe the callback that request had just stored. The explicit null is needed
    // because a moved-from std::function has an unspecified state.
    auto callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) callback(cancelled, name);
}

}  // namespace vx::ui
