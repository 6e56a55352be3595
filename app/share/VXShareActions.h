#pragma once
// The Share menu of the main window: the edited photo rendered behind the
// "Processing..." sheet, written as the private edit copy, and handed on:
// to the default application, to an application that opens TIFF files (its
// desktop entry), to a new e-mail as an attachment, or uploaded to the
// user's photo-service album when the upload is set up (hidden otherwise;
// the first upload connects the account through the authorization sheet).
// "Export..." at the top runs the window's export command, which the window
// hands in (hidden until it does). "Show Original in File Manager" needs no
// render. Every item is disabled while a sheet is up or no photo is open.

#include "app/VXApplicationLauncher.h"
#include "app/share/VXSmugMugAuthorizer.h"
#include "app/share/VXSmugMugSettings.h"

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QMenuBar;
class QWidget;
class VXDocument;
class VXSmugMugUploader;

class VXShareActions {
public:
    enum class Target { DefaultApplication, Application, Email, SmugMug };

    VXShareActions(QWidget* window, std::function<std::shared_ptr<VXDocument>()> document,
                   VXApplicationLauncher launcher = VXApplicationLauncher());
    ~VXShareActions();

    QMenu* buildMenu(QMenuBar* bar);
    // YES exactly when no sheet is up on the window and a photo is open.
    bool validate() const;
    // Renders, writes the copy and hands it to the target. `done` gets the
    // copy's path (empty when nothing was handed on).
    void share(Target target, const VXApplicationLauncher::Application& application = {},
               std::function<void(const std::string&)> done = {});
    void revealOriginal();

    // The window's export command behind "Export...".
    void setExportHandler(std::function<void()> handler) { exportHandler_ = std::move(handler); }
    void exportImage();
    // The upload's settings (read from the user's file at construction) and
    // the authorization address; tests point both at a local server.
    void setSmugMugSettings(VXSmugMugSettings settings,
                            std::string oauthBase = VXSmugMugAuthorizer::kDefaultOAuthBase);
    const VXSmugMugSettings& smugMugSettings() const { return smugMugSettings_; }

private:
    void fillMenu(QMenu* menu);
    void forgetSmugMugConnection();

    QWidget* window_;
    std::function<std::shared_ptr<VXDocument>()> document_;
    VXApplicationLauncher launcher_;
    std::function<void()> exportHandler_;
    VXSmugMugSettings smugMugSettings_;
    std::string oauthBase_ = VXSmugMugAuthorizer::kDefaultOAuthBase;
    std::unique_ptr<VXSmugMugUploader> uploader_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
