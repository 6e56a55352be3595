#pragma once
// The Share menu of the main window: the edited photo rendered behind the
// "Processing..." sheet, written as the private edit copy, and handed on:
// to the default application, to an application that opens TIFF files (its
// desktop entry), to a new e-mail as an attachment, or uploaded to the
// user's photo-service album when the upload is set up (hidden otherwise).
// "Show Original in File Manager" needs no render. Every item is disabled
// while a sheet is up or no photo is open.

#include "app/VXApplicationLauncher.h"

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

private:
    void fillMenu(QMenu* menu);

    QWidget* window_;
    std::function<std::shared_ptr<VXDocument>()> document_;
    VXApplicationLauncher launcher_;
    std::unique_ptr<VXSmugMugUploader> uploader_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
