#pragma once
// The plug-in installation window. The photo applications this editor plugs
// into elsewhere have no counterpart on this system, so nothing can be
// installed: the window says so plainly and gives the command an application
// that starts an external editor can use instead (the photo is edited and
// written back over the file it handed over). It never claims an
// installation, and the check after the first photo finds nothing to
// reinstall.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;

class VXSPluginsInstallWindow : public QDialog {
public:
    // The identifier of the product the window is made with.
    static constexpr const char* kApplicationUUID = "6c0f3a52-1d7e-4b8f-9a25-e4b7c1d09f38";

    VXSPluginsInstallWindow(std::string applicationName, std::string pluginAppName, std::string applicationUUID,
                            QWidget* parent = nullptr);

    // The host applications found that take the plug-in: none here.
    static std::vector<std::string> supportedHostApplications();
    // "<program>" -VXPluginMode -VXImagePath %f -VXSavePath %f, the program
    // quoted when its path needs it; %f stands for the photo's file.
    static std::string externalEditorCommand(const std::string& programPath);

    // Shows the window as a sheet on the window (through the dialog service);
    // the completion runs once, when it closes.
    void startForWindow(QWidget* window, std::function<void()> completion);
    // After the first photo: reinstalls what is out of date; false, nothing is installed.
    bool checkAndReinstallPluginsIfNeeded();

    const std::string& applicationName() const { return applicationName_; }
    const std::string& pluginAppName() const { return pluginAppName_; }
    const std::string& applicationUUID() const { return applicationUUID_; }
    QLineEdit* commandField() const { return command_; }
    void copyCommand();

protected:
    void done(int result) override;

private:
    std::string applicationName_;
    std::string pluginAppName_;
    std::string applicationUUID_;
    std::function<void()> completion_;
    QLineEdit* command_ = nullptr;
};
