#pragma once
// The owner of every preset group: the built-in groups shipped in the
// resources ("<resources>/Presets TEVO/<group>/") and the user's groups
// ("<XDG data>/Veltrix Software/Quenara/Presets TEVO/<group>/", always with a
// "User Presets" group). It numbers the groups for the presets panels,
// chooses the preset proposed for a photo, creates, moves and removes user
// presets and writes the presets list for a plug-in host.
//
// Group order: groups whose names contain neither "Default" nor "Presets"
// first (by name), then those containing "Default", then those containing
// "Presets"; equal positions keep folder-listing order (sorted by name).
//
// Index scheme, with n built-in groups: 0 ... n-1 the built-in groups, n the
// "Favorites" pseudo-group, n+1 the first user group; presetGroupsCount() is
// n+2.
//
// Errors carry domain "com.veltrix.corvane" (groups), "com.veltrix.quenara"
// (presets) and "com.veltrix.corvnae" (removing "User Presets"), code -1, and
// a localized text. Every error argument may be null.
//
// Main thread only; sharedManager() is created once even when first asked
// from two threads.

#include "effects/presets/VXPresetGroup.h"
#include "engine/VXPreset.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXImage;

// Object: the manager; no user info.
extern const char VXPresetManagerDidAddPresetNotification[];
extern const char VXPresetManagerDidRemPresetNotification[];
extern const char VXPresetManagerDidReloadPresetsNotification[];
// Posted by the application shell when the application becomes active again;
// the manager reloads so that folders copied in meanwhile appear.
extern const char VXApplicationDidBecomeActiveNotification[];

extern const char kVXUserPresetsFolderName[];  // "User Presets"
extern const char kVXPresetsFolderName[];      // "Presets TEVO"

class VXPresetManager : public vx::Observable {
public:
    static constexpr const char* kIsRawKey = "isRaw";

    enum GroupType { kBuiltInGroups = 0, kUserGroups = 1 };

    static VXPresetManager& sharedManager();

    // A manager over two roots (the shared one uses pathForGroupsOfType);
    // loads both at once. Old-format preset files are deleted only below the
    // user root.
    VXPresetManager(std::string builtInRoot, std::string userRoot);
    ~VXPresetManager() override;
    VXPresetManager(const VXPresetManager&) = delete;
    VXPresetManager& operator=(const VXPresetManager&) = delete;

    static std::string pathForGroupsOfType(GroupType type);
    // The "User Presets" folder.
    std::string presetsPath() const;

    // User groups (vanished folders dropped, new ones added), the built-in
    // groups once, "User Presets" made sure of, stale favourites dropped; then
    // VXPresetManagerDidReloadPresetsNotification.
    void reloadData();
    void appDidBecomeActive() { reloadData(); }

    // Copies of the lists, in group order.
    std::vector<std::shared_ptr<VXPresetGroup>> defaultPresetGroups() const { return builtIn_; }
    std::vector<std::shared_ptr<VXPresetGroup>> customPresetGroups() const { return user_; }
    // The built-in groups whose isRAW() equals isRaw(), and the first of them.
    std::vector<std::shared_ptr<VXPresetGroup>> currentDefaultPresetsGroups() const;
    std::shared_ptr<VXPresetGroup> currentDefaultPresetGroup() const;
    // Favourite presets of the user groups and the current built-in groups,
    // equal presets once.
    std::vector<std::shared_ptr<VXPreset>> favoritePresets() const;

    int presetGroupsCount() const { return int(builtIn_.size()) + 2; }
    int favoritePresetsGroupIndex() const { return int(builtIn_.size()); }
    int customPresetsGroupIndex() const { return int(builtIn_.size()) + 1; }
    std::vector<std::shared_ptr<VXPreset>> presetsForGroupIndex(int index) const;
    std::string nameForPresetGroupIndex(int index) const;
    // The group holding a preset of that name: built-in groups first.
    std::optional<std::string> groupNameForPreset(const VXPreset& preset) const;
    std::optional<std::string> presetBackgroundImage(const VXPreset& preset) const;
    // Group name → category image name ("cat_prev_" + lower case, spaces as "_"),
    // for the indexes 0 ... n+1; the small version appends "_sm".
    std::map<std::string, std::string> imageNamesForPresets() const;
    std::string imageNameForPresetGroupIndex(int index) const;
    std::string thimbNameForPresetGroupIndex(int index) const;

    // Observable under "isRaw".
    bool isRaw() const { return isRaw_; }
    void setIsRaw(bool isRaw) {
        isRaw_ = isRaw;
        didChangeValueForKey(kIsRawKey);
    }

    // The built-in preset with that hash (the last group's when several
    // match); never a user preset.
    std::shared_ptr<VXPreset> defaultPresetWithHash(std::uint64_t hash) const;
    std::shared_ptr<VXPreset> defaultPresetWithISOSpeed(std::int64_t iso, bool forAppleMobile) const;
    // An ISO speed in whole steps, truncated (400.9 is still 400); a speed
    // beyond what a step count holds, as a crafted file may claim, is the
    // largest count. Null for a speed that is no number.
    static std::optional<std::int64_t> wholeISOSteps(double iso);
    // The same choice for a photo of the given RAW-ness, whatever the shared
    // flag says (a batch renders photos apart from the open document).
    std::shared_ptr<VXPreset> defaultPresetWithISOSpeedForRaw(std::int64_t iso, bool forAppleMobile,
                                                              bool forRaw) const;
    // The preset with that identifier and name among the built-in groups, the
    // favourites and the first user group; an identifier match under another
    // name is logged and passed over.
    std::shared_ptr<VXPreset> presetWithName(const std::string& name, const std::string& presetID) const;
    std::shared_ptr<VXPreset> presetWithNameForRaw(const std::string& name, bool forRaw) const;

    // Whether a photo takes the RAW groups' presets: exactly when the layers
    // made for it are RAW layers, that is when its camera record is not the
    // neutral one. The one answer for every road that chooses a preset (the
    // window, the batch and its window, the plug-in, the extension, the
    // preset thumbnails); a RAW image's type is empty, so the type says nothing.
    static bool isRawPhoto(const VXImage& image);
    // The preset proposed for a photo, whatever the shared flag says: its
    // ISO speed truncated (none when unreadable), the ranges for Apple's
    // phones for theirs, the RAW groups for a RAW photo.
    std::shared_ptr<VXPreset> defaultPresetForImage(const VXImage& image) const;
    // presetWithNameForRaw for the photo's kind.
    std::shared_ptr<VXPreset> presetWithNameForImage(const std::string& name, const VXImage& image) const;

    static bool isValidNameForPreset(std::string_view name);
    bool canAddPresetWithName(std::string_view name) const;
    bool isItemEditable(const VXPresetGroup& group) const;
    bool isItemEditable(const VXPreset& preset) const;

    std::shared_ptr<VXPreset> createPresetWithName(const std::string& name, const VXPresetParameterMap& parameters,
                                                   vx::Error* error = nullptr);
    bool createGroupWithName(const std::string& name, vx::Error* error = nullptr);
    bool createDefaultGroup(vx::Error* error = nullptr);
    void removePreset(const std::shared_ptr<VXPreset>& preset);
    // Between two different user groups.
    bool movePreset(const std::shared_ptr<VXPreset>& preset, const std::shared_ptr<VXPresetGroup>& from,
                    const std::shared_ptr<VXPresetGroup>& to, vx::Error* error = nullptr);
    bool removeGroup(const std::shared_ptr<VXPresetGroup>& group, vx::Error* error = nullptr);
    void resetPresetsAmount();
    void cleanFavorites();

    // Installer mode: [group name, [{"name", "id"}, ...], ...] as an XML
    // property list, built-in groups (case-insensitive name order) first.
    bool storePresetsInfoToPath(const std::string& path) const;

    // Stable by position, name order among groups of position -1.
    static void sortGroupArray(std::vector<std::shared_ptr<VXPresetGroup>>& groups);

private:
    void loadGroupsWithType(GroupType type);
    const std::string& rootFor(GroupType type) const { return type == kBuiltInGroups ? builtInRoot_ : userRoot_; }
    std::shared_ptr<VXPresetGroup> userPresetsGroup() const;
    bool holdsPreset(const std::vector<std::shared_ptr<VXPresetGroup>>& groups, const VXPreset& preset) const;

    std::string builtInRoot_;
    std::string userRoot_;
    std::vector<std::shared_ptr<VXPresetGroup>> builtIn_;
    std::vector<std::shared_ptr<VXPresetGroup>> user_;
    bool isRaw_ = false;
    vx::ObserverToken activeObserver_;
};
