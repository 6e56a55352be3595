/*
 * Builds a dialog that offers a command line for external editors in place of a plug-in
 * installation, and reports its closing through a completion. The constructor lays out the texts,
 * the read-only command field and the buttons. startForWindow() then stores the completion and
 * shows the dialog as a sheet, and closing it leads to done(), which runs the completion. The list
 * of supported hosts is empty, so the reinstall check returns false.
 */
#include "app/plugin/VXSPluginsInstallWindow.h"

#include "app/window/VXShellStyle.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>

namespace {

// The command other applications run is `quenara`, which starts this
// window program (quenara-window) beside it.
std::string launcherPath() { return (QCoreApplication::applicationDirPath() + "/quenara").toStdString(); }

// Tells whether a path can stand in a command line without quotes. An empty string or one with a
// space fails. The characters are read as unsigned because isalnum() is undefined for negative
// values.
bool isPlainWord(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '/' && c != '.' && c != '_' && c != '-' && c != '+') return false;
    return true;
}

}  // namespace

VXSPluginsInstallWindow::VXSPluginsInstallWindow(std::string applicationName, std::string pluginAppName,
                                                 std::string applicationUUID, QWidget* parent)
    : QDialog(parent), applicationName_(std::move(applicationName)), pluginAppName_(std::move(pluginAppName)),
      applicationUUID_(std::move(applicationUUID)) {
    setObjectName("pluginsInstallWindow");
    setWindowTitle(vx::localized("Install Plug-ins"));
    setWindowFlags(Qt::Sheet | Qt::Dialog);
    VXShellStyle::applyDarkPalette(this);
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(vx::localized("No supported host application was found on this computer."), this);
    title->setObjectName("pluginsInstallTitle");
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* text = new QLabel(
        vx::localized("%1 has no plug-in to install here. An application that can start an external editor can hand "
           "a photo to %1 with the command below: %1 opens it, and Apply writes the result back over that file.")
            .arg(QString::fromStdString(pluginAppName_)),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* row = new QHBoxLayout;
    command_ = new QLineEdit(
        QString::fromStdString(externalEditorCommand(launcherPath())), this);
    command_->setObjectName("externalEditorCommand");
    command_->setReadOnly(true);
    // Shows a long command from its start, where the program path is.
    command_->setCursorPosition(0);
    row->addWidget(command_, 1);
    auto* copy = new QPushButton(vx::localized("Copy"), this);
    copy->setObjectName("copyExternalEditorCommand");
    connect(copy, &QPushButton::clicked, this, [this] { copyCommand(); });
    row->addWidget(copy);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(vx::localized("Close"), this);
    close->setObjectName("closePluginsInstall");
    close->setDefault(true);
    VXShellStyle::makeAccentButton(close);
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

std::vector<std::string> VXSPluginsInstallWindow::supportedHostApplications() { return {}; }

// An empty path falls back to the bare command name, to be found through the search path. For
// /opt/my app/quenara the space forces quotes, giving "/opt/my app/quenara" followed by the
// arguments. Both path arguments use %f, so the result is saved over the photo that was handed in.
std::string VXSPluginsInstallWindow::externalEditorCommand(const std::string& programPath) {
    std::string program = programPath.empty() ? "quenara" : programPath;
    if (!isPlainWord(program)) {
        std::string quoted = "\"";
        for (char c : program) {
            // These four characters keep a special meaning inside double quotes in a POSIX shell,
            // so each gets a backslash.
            if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
            quoted += c;
        }
        program = quoted + "\"";
    }
    return program + " -VXPluginMode -VXImagePath %f -VXSavePath %f";
}

void VXSPluginsInstallWindow::startForWindow(QWidget* window, std::function<void()> completion) {
    completion_ = std::move(completion);
    // The flags are passed again because setParent() with a parent alone clears the window flags,
    // which would embed the dialog in the window as a plain child.
    if (window && !parentWidget()) setParent(window, windowFlags());
    VXDialogService::shared().beginCustomSheet(this);
}

bool VXSPluginsInstallWindow::checkAndReinstallPluginsIfNeeded() { return !supportedHostApplications().empty(); }

void VXSPluginsInstallWindow::copyCommand() {
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(command_->text());
}

// Accepting and rejecting both end here, so the completion needs no other call site. It is moved
// to a local and the member cleared before the call, so a nested done() cannot run it twice, and
// the dialog is not touched afterwards.
void VXSPluginsInstallWindow::done(int result) {
    QDialog::done(result);
    if (auto completion = std::move(completion_)) {
        completion_ = nullptr;
        completion();
    }
}
