#pragma once
// The commands that change a user's preset, shared by the presets outline and
// the preset grid: the menu-title table, deleting with its confirmation,
// overwriting with the current settings, exporting the file and revealing it
// in the file manager. Every alert goes through the application's dialog
// service, so tests script the answers.
//
// Main thread only.

#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class VXPreset;
class VXPresetManager;

namespace vx::ui {

class VXPresetCommands {
public:
    enum Command { kShowInFinder = 0, kDelete = 1, kRename = 2, kExport = 3, kUpdate = 4 };
    static constexpr int kNotFound = -1;

    // The localized titles in command order, built once per process.
    static const QStringList& menuTitles();
    // The command whose title this is, or kNotFound.
    static int commandForTitle(const QString& title);

    // "%@ '%@'?" with "Remove preset" and the name; true when answered "Yes".
    static bool confirmDeletion(const VXPreset& preset);
    // Removes the preset (file and all); the active preset is cleared without
    // touching the layer's values and without an undo step. Nothing is asked.
    static void removePreset(VXPresetManager& manager, const std::shared_ptr<VXPreset>& preset);

    // The overwrite confirmation, then the update. errorDomain names the
    // caller's errors. done(saved) runs when the sheet has ended.
    static void updateWithCurrentSettings(const std::shared_ptr<VXPreset>& preset, const std::string& errorDomain,
                                          std::function<void(bool saved)> done = {});
    // The update itself (after the confirmation): false with nothing changed on
    // disk when there is nothing to store or the file cannot be written; the
    // old parameters come back in the second case.
    static bool applyCurrentSettings(const std::shared_ptr<VXPreset>& preset, const std::string& errorDomain,
                                     vx::Error* error);

    // The save panel prefilled with the file's name; the chosen file is
    // replaced in one step (a temporary copy renamed over it), so the
    // destination is never left half written. A failure is reported.
    static bool exportPreset(const VXPreset& preset);
    static bool copyFileAtomically(const std::string& from, const std::string& to, vx::Error* error);

    // Shows the file in the file manager (through the reveal hook).
    static void revealInFileManager(const std::string& path);
    // Tests replace the file manager; null restores the desktop's.
    static void setRevealHook(std::function<void(const std::string&)> hook);
};

}  // namespace vx::ui
