/*
 * Runs the preset commands from menu title to finished action: a title is turned into a command
 * number, the user is asked where an answer is needed, and the change is then made through the
 * preset, its manager or the layer coordinator. Overwriting is split into a sheet and the update
 * itself, so the update can also run without a question. Exporting rests on a file copy that
 * reports through an error object and shows nothing itself. The one piece of changeable shared
 * state is the reveal hook.
 */
#include "ui/panels/presets/VXPresetCommands.h"

#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QDesktopServices>
#include <QUrl>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vx::ui {

namespace {

std::string trs(const char* key) { return vx::localized(key).toStdString(); }

// The single slot for the hook, handed out by reference so that setting it and calling it reach
// the same object. An empty function tests false, which selects the desktop's file manager.
std::function<void(const std::string&)>& revealHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

const QStringList& VXPresetCommands::menuTitles() {
    // The order must match the Command enum, because the position in this list is the command's
    // value: "Rename" sits at index 2, which is kRename. A new title needs an enum value at the
    // same position.
    static const QStringList titles = {vx::localized("Show in Finder"), vx::localized("Delete"), vx::localized("Rename"), vx::localized("Export..."),
                                       vx::localized("Update with Current Settings")};
    return titles;
}

int VXPresetCommands::commandForTitle(const QString& title) {
    const int index = int(menuTitles().indexOf(title));
    return index < 0 ? kNotFound : index;
}

// Only the default button, "Yes", counts as consent; any other way of ending the alert leaves the
// answer false.
bool VXPresetCommands::confirmDeletion(const VXPreset& preset) {
    VXDialogService::Alert alert;
    alert.messageText = trs("Remove preset") + " '" + preset.name() + "'?";
    alert.defaultButton = trs("Yes");
    alert.alternateButton = trs("Cancel");
    return VXDialogService::shared().runModalAlert(alert) == VXDialogService::kDefaultReturn;
}

void VXPresetCommands::removePreset(VXPresetManager& manager, const std::shared_ptr<VXPreset>& preset) {
    if (!preset) return;
    // Read before the removal, so the answer does not depend on what the manager does to the
    // active preset while removing.
    const bool wasActive = VXLayerCoordinator::activePreset() == preset;
    manager.removePreset(preset);
    // The layer keeps what the preset set; the preset is gone, so the
    // coordinator records no undo step for it.
    if (wasActive) VXLayerCoordinator::activatePresetShouldApplyParams(nullptr, false);
}

// Returns once the sheet is up; the update runs later, from the sheet's answer. done receives
// false for a cancelled sheet as well as for a failed update, and a failure has been presented by
// then. A null preset ends the call before any sheet, without running done.
void VXPresetCommands::updateWithCurrentSettings(const std::shared_ptr<VXPreset>& preset,
                                                 const std::string& errorDomain, std::function<void(bool)> done) {
    if (!preset) return;
    VXDialogService::Alert alert;
    alert.messageText =
        vx::localized("This action will overwrite \"%@\" preset settings. Continue?").replace("%@", QString::fromStdString(preset->name())).toStdString();
    alert.defaultButton = trs("OK");
    alert.alternateButton = trs("Cancel");
    // The preset rides with the sheet until it ends.
    VXDialogService::shared().beginSheetAlert(alert, [preset, errorDomain, done = std::move(done)](int code) {
        bool saved = false;
        if (code == VXDialogService::kDefaultReturn) {
            vx::Error error;
            saved = applyCurrentSettings(preset, errorDomain, &error);
            if (!saved) VXDialogService::shared().presentError(error);
        }
        if (done) done(saved);
    });
}

bool VXPresetCommands::applyCurrentSettings(const std::shared_ptr<VXPreset>& preset, const std::string& errorDomain,
                                            vx::Error* error) {
    // Gathered before the preset is touched, so an empty result leaves it as it was.
    const VXPresetParameterMap parameters = VXLayerCoordinator::preparePresetParameters();
    if (parameters.empty()) {
        if (error) *error = vx::Error(errorDomain, -1, trs("No parameters are changed"));
        return false;
    }
    // Kept so a failed save can put them back: save() takes no arguments, so the new parameters
    // have to be set on the preset first.
    const auto old = preset->parameters();
    preset->setParameters(parameters);
    if (!preset->save()) {
        preset->setParameters(*old);
        if (error) *error = vx::Error(errorDomain, -1, trs("Could not save preset."));
        return false;
    }
    // Reached only after a successful save, so a failed update does not change which preset is
    // active.
    VXLayerCoordinator::activatePreset(preset);
    return true;
}

bool VXPresetCommands::copyFileAtomically(const std::string& from, const std::string& to, vx::Error* error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        if (error) *error = vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, why);
        return false;
    };
    std::ifstream in(from, std::ios::binary);
    if (!in) return fail("Cannot read " + from);
    const fs::path target(to);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file lies beside the target because a rename replaces a file in one step only
    // within one file system.
    std::string temp = vx::FileSystem::temporaryTemplateBeside(target.string());
    // mkstemp writes the generated name back into temp, which the rename and the cleanup below
    // then use.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail("Cannot write into " + folder.string());
    bool ok = true;
    char buffer[1 << 16];
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count. A file of 100000 bytes arrives as 65536 and then 34464; an empty one gives
        // 0 and skips the write loop.
        const std::streamsize n = in.gcount();
        for (std::streamsize done = 0; ok && done < n;) {
            // write may take fewer bytes than offered, so the loop goes on from the count already
            // written.
            const ssize_t w = ::write(fd, buffer + done, std::size_t(n - done));
            if (w <= 0) ok = false;
            else done += w;
        }
    }
    // Reaching the end of the file is normal, so only bad() marks a read error. The sync comes
    // before the rename, so the target's name is not given to data that has yet to reach the disk.
    ok = ok && !in.bad() && ::fsync(fd) == 0;
    // close stands first in the expression so the descriptor is released even when an earlier step
    // failed.
    ok = (::close(fd) == 0) && ok;
    std::error_code ec;
    if (ok) fs::rename(temp, target, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        return fail("Cannot write " + to);
    }
    return true;
}

// False covers a preset without a file and a cancelled panel, both silent, as well as a failed
// copy, which is presented.
bool VXPresetCommands::exportPreset(const VXPreset& preset) {
    const std::string path = preset.path();
    if (path.empty()) return false;
    const std::string proposed = std::filesystem::path(path).filename().string();
    auto chosen = VXDialogService::shared().runSavePanel({}, proposed, kVXPresetFileExtension);
    if (!chosen) return false;
    // The save panel has already asked before replacing an existing file.
    vx::Error error;
    if (!copyFileAtomically(path, *chosen, &error)) {
        VX_LOG_ERROR("Export of %s failed: %s", path.c_str(), error.toString().c_str());
        VXDialogService::shared().presentError(error);
        return false;
    }
    return true;
}

void VXPresetCommands::revealInFileManager(const std::string& path) {
    if (revealHook()) {
        revealHook()(path);
        return;
    }
    // The desktop opens the folder; the path is handed over as a URL, never to a shell.
    const std::filesystem::path p(path);
    // A folder opens itself and anything else opens its parent, so "/a/b" opens "/a" when b is a
    // file. The hook above gets the path unchanged instead.
    const std::string folder = std::filesystem::is_directory(p) ? path : p.parent_path().string();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void VXPresetCommands::setRevealHook(std::function<void(const std::string&)> hook) { revealHook() = std::move(hook); }

}  // namespace vx::ui
