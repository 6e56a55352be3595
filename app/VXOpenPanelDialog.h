#pragma once
// The open panel's dialog: Qt's own file dialog, choosing one existing file,
// that also takes a file whose name is not UTF-8. Qt lists such a name as it
// decoded it and would refuse it as missing; here the file's own bytes are
// found again (QtFileNames) and the choice is taken.

#include <QFileDialog>

#include <optional>
#include <string>

class VXOpenPanelDialog final : public QFileDialog {
public:
    explicit VXOpenPanelDialog(QWidget* parent = nullptr);

    // The chosen file's path as bytes, once the dialog was accepted.
    const std::optional<std::string>& chosenPath() const { return chosenPath_; }

    void accept() override;

private:
    std::optional<std::string> chosenPath_;
};
