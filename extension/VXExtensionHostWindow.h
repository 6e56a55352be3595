#pragma once
// The window quenara-extension shows in place of the photo library's editing
// screen: the extension's view, and below it the library's own bar with the
// photo's name, Cancel and Done.

#include <QWidget>

#include <functional>

class QCloseEvent;
class QLabel;
class QPushButton;

class VXExtensionHostWindow final : public QWidget {
public:
    VXExtensionHostWindow(QWidget* extensionView, const QString& photoName);

    std::function<void()> onDone;
    std::function<void()> onCancel;

    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Done is offered once the photo is in the editor with its proposed preset
    // applied; until then it is off.
    void setDoneOffered(bool offered);
    // While the edit is handed back (or the run ends): the buttons and the
    // editor are off, so the edit stays as it is handed back, and the bar says so.
    void setFinishing(bool finishing);

protected:
    // Closing the window is Cancel (which asks first while an edit is under
    // way); the window itself never ends the run.
    void closeEvent(QCloseEvent* event) override;

private:
    bool finishing_ = false;
    bool doneOffered_ = false;
    QWidget* extensionView_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
