/*
 * Fills the Share menu and carries out its commands on the current document. share() renders the
 * photo behind a progress sheet, writes the result as an edit copy and passes that file to an
 * application, an e-mail or the uploader; without a usable SmugMug account it shows the
 * authorization sheet first and then calls itself again. The document is fetched through a
 * callback each time, so the menu follows whichever photo is open. Replies that arrive later check
 * a weak pointer to alive_ before they use this object.
 */
#include "app/share/VXShareActions.h"

#include "app/VXDocument.h"
#include "app/export/VXEditCopy.h"
#include "app/export/VXExportRenderer.h"
#include "app/share/VXSmugMugAuthorizationSheet.h"
#include "app/share/VXSmugMugSettings.h"
#include "app/share/VXSmugMugUploader.h"
#include "app/window/VXRateWindow.h"
#include "platform/BuildVariant.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <filesystem>

namespace {

void alert(const std::string& message, const std::string& information) {
    VXDialogService::Alert a;
    a.messageText = message;
    a.informativeText = information;
    a.defaultButton = "OK";
    VXDialogService::shared().runModalAlert(a);
}

}  // namespace

VXShareActions::VXShareActions(QWidget* window, std::function<std::shared_ptr<VXDocument>()> document,
                               VXApplicationLauncher launcher)
    : window_(window), document_(std::move(document)), launcher_(std::move(launcher)) {
    setSmugMugSettings(VXSmugMugSettings::load());
}

void VXShareActions::setSmugMugSettings(VXSmugMugSettings settings, std::string oauthBase) {
    smugMugSettings_ = std::move(settings);
    oauthBase_ = std::move(oauthBase);
    // The old uploader goes with the old settings. Without a configured service uploader_ stays
    // null, which also keeps the SmugMug item out of the menu.
    uploader_.reset();
    if (smugMugSettings_.isConfigured()) uploader_ = std::make_unique<VXSmugMugUploader>(smugMugSettings_);
}

void VXShareActions::forgetSmugMugConnection() {
    // The next upload asks for the account again; the album stays. The
    // uploader is left alone: this runs inside its reply.
    if (!smugMugSettings_.storeAccessToken({}, {})) VX_LOG_ERROR("The upload settings file cannot be written.");
    // Cleared in memory even when the file could not be written, so this run stops using the
    // refused token.
    smugMugSettings_.accessToken.clear();
    smugMugSettings_.accessTokenSecret.clear();
}

void VXShareActions::exportImage() {
    // Checked again here because the state may have changed since the menu was filled.
    if (exportHandler_ && validate()) exportHandler_();
}

// This object is the sole owner of alive_, so destroying it makes the weak pointers held by
// pending callbacks expire.
VXShareActions::~VXShareActions() { *alive_ = false; }

bool VXShareActions::validate() const {
    return document_() && !vx::ui::VXProgressSheets::isProgressActive(window_);
}

QMenu* VXShareActions::buildMenu(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(vx::localized("Share"));
    menu->setObjectName("shareMenu");
    // Refilled on every opening, so that items and their enabled state match the moment. The
    // connection ends with the menu, not with this object, which therefore must outlive the menu's
    // use.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { fillMenu(menu); });
    fillMenu(menu);
    return menu;
}

void VXShareActions::fillMenu(QMenu* menu) {
    // clear() removes the actions but not the submenus, which are children of the menu and would
    // pile up with each refill. They are deleted later, from the event loop, rather than in the
    // middle of this call.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu->clear();
    const bool enabled = validate();
    auto add = [&](QMenu* into, const QString& title, const char* name, std::function<void()> action) {
        QAction* item = into->addAction(title, std::move(action));
        item->setObjectName(name);
        item->setEnabled(enabled);
        return item;
    };
    if (exportHandler_) {
        add(menu, vx::localized("Export..."), "shareExport", [this] { exportImage(); });
        menu->addSeparator();
    }
    add(menu, vx::localized("Open in Default Application"), "shareDefaultApplication", [this] { share(Target::DefaultApplication); });
    QMenu* with = menu->addMenu(vx::localized("Open With"));
    with->setObjectName("shareOpenWith");
    // The action captures its application by value, since the loop variable is gone by the time
    // the item is chosen.
    for (const auto& application : VXApplicationLauncher::applicationsForMimeType("image/tiff"))
        add(with, QString::fromStdString(application.name), "shareApplication",
            [this, application] { share(Target::Application, application); });
    with->setEnabled(enabled && !with->isEmpty());
    add(menu, vx::localized("E-mail..."), "shareEmail", [this] { share(Target::Email); });
    if (uploader_) add(menu, vx::localized("SmugMug"), "shareSmugMug", [this] { share(Target::SmugMug); });
    menu->addSeparator();
    QAction* reveal = add(menu, vx::localized("Show Original in File Manager"), "revealOriginal", [this] { revealOriginal(); });
    auto document = document_();
    // Replaces the state set by add(): this item needs a document with a path, and does not depend
    // on validate().
    reveal->setEnabled(document && (document->fileURL() || document->filePath()));
}

void VXShareActions::revealOriginal() {
    auto document = document_();
    if (!document) return;
    const auto path = document->filePath() ? document->filePath() : document->fileURL();
    if (path) launcher_.revealInFileManager(*path);
}

// Rendering and uploading finish later through callbacks. For an upload, `done` reports that it
// was started, not that it succeeded; the outcome is shown by an alert. If this object is
// destroyed first, `done` is not called.
void VXShareActions::share(Target target, const VXApplicationLauncher::Application& application,
                           std::function<void(const std::string&)> done) {
    auto document = document_();
    if (!document || !validate()) {
        if (done) done({});
        return;
    }
    if (target == Target::SmugMug && uploader_ && !smugMugSettings_.canUpload()) {
        // Not connected yet: the account first, then the upload.
        std::weak_ptr<bool> alive = alive_;
        auto* sheet = new VXSmugMugAuthorizationSheet(smugMugSettings_, nullptr, window_, oauthBase_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The sheet deletes itself on closing, so it is reached through a guarded pointer that
        // turns null with it.
        QPointer<VXSmugMugAuthorizationSheet> guard(sheet);
        sheet->setCompletion([this, alive, guard, done = std::move(done)](bool authorized) mutable {
            if (alive.expired()) return;
            if (authorized && guard) setSmugMugSettings(guard->settings(), oauthBase_);
            // The second call finds settings that can upload and so goes on to render; without
            // this test a failed connection would open the sheet again.
            if (authorized && smugMugSettings_.canUpload()) share(Target::SmugMug, {}, std::move(done));
            else if (done) done({});
        });
        VXDialogService::shared().beginCustomSheet(sheet);
        if (guard) guard->start();
        return;
    }
    vx::ui::VXProgressSheets::beginProgressForWindow(window_, vx::localized("Processing..."));
    std::weak_ptr<bool> alive = alive_;
    // Capturing the document keeps it alive until the render is finished, even if the window opens
    // another photo meanwhile.
    VXExportRenderer::render(document, [this, alive, document, target, application, done = std::move(done)](
                                           vx::Result<VXExportRenderer::ExportImage> image) {
        if (alive.expired()) return;
        // Ended before the result is examined, so that the progress sheet is gone before an error
        // or alert appears.
        vx::ui::VXProgressSheets::endProgressForWindow(window_);
        if (!image) {
            VXDialogService::shared().presentError(image.error());
            if (done) done({});
            return;
        }
        auto copy = VXEditCopy::write(*image->bitmap, image->properties.get(), document->displayName());
        if (!copy) {
            alert("Image cannot be saved", copy.error().localizedDescription());
            if (done) done({});
            return;
        }
        bool launched = false;
        switch (target) {
        case Target::DefaultApplication: launched = launcher_.openWithDefaultApplication(*copy); break;
        case Target::Application: launched = launcher_.openWithApplication(application, *copy); break;
        case Target::Email: launched = launcher_.composeEmailWithAttachment(*copy); break;
        case Target::SmugMug: {
            auto bytes = vx::FileSystem::readFile(*copy);
            if (!bytes || !uploader_) break;
            launched = true;
            uploader_->upload(*bytes, std::filesystem::path(*copy).filename().string(), "image/tiff",
                              [this, alive](vx::Status status) {
                                  if (alive.expired()) return;
                                  // A refused account is forgotten here, so that a later upload
                                  // can go through the authorization sheet. Other failures keep
                                  // the connection.
                                  if (!status && status.error().code() == VXSmugMugUploader::kNotAuthorizedCode)
                                      forgetSmugMugConnection();
                                  if (status) alert("Uploaded", "The photo is in your album.");
                                  else alert("The photo could not be uploaded", status.error().localizedDescription());
                              });
            break;
        }
        }
        // The extension gives the rate window its chance once the photo is on its way.
        if constexpr (vx::kExtensionBuild) {
            if (launched) VXRateWindow::runWindowIfNeeded();
        }
        // An upload is left out because this message is about starting an application; its own
        // callback reports how it went.
        if (!launched && target != Target::SmugMug)
            alert("The photo could not be handed on", "The application could not be started.");
        if (done) done(launched ? *copy : std::string());
    });
}
