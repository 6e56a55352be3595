#pragma once
// A folder of preset files, with the presets in display order.
//
// An optional "PresetsInfo.plist" in the folder describes its presets: under
// "Presets" an array of dictionaries with "Name" (matched exactly), "Priority"
// (display order, smaller first), "MinValue"/"MaxValue" and
// "iPhoneMinValue"/"iPhoneMaxValue" (the ISO speeds, ends included, for which
// the preset is the default, for other cameras and for Apple's mobile devices)
// and "CellImageName". Numbers may also be stored as strings. The group reads
// it once and never writes it.
//
// Files and folders: presets are found anywhere below the folder (symbolic
// links are not followed), listed in path order; an unreadable preset file is
// skipped with a log line. Names typed by a user are checked so that nothing
// is ever created outside the presets root.
//
// Main thread only.

#include "engine/VXPreset.h"
#include "platform/Error.h"
#include "platform/Observable.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern const char kVXPresetsInfoFileName[];  // "PresetsInfo.plist"

class VXPresetGroup : public vx::Observable {
public:
    static constexpr const char* kExpandedKey = "expanded";

    // Loads the folder's presets, or creates the folder (with its parents)
    // when it does not exist; null when that fails.
    static std::shared_ptr<VXPresetGroup> initWithPath(const std::string& path);

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    // The name without "RAW", then without one trailing space.
    std::string displayName() const;
    // The name contains "RAW": the group serves camera RAW photos.
    bool isRAW() const;
    // The name contains "Default".
    bool isDefault() const;

    // Observable under "expanded"; not stored.
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded) {
        expanded_ = expanded;
        didChangeValueForKey(kExpandedKey);
    }

    const std::optional<vx::Dictionary>& presetsInfoPlist() const { return presetsInfo_; }

    // A copy of the list.
    std::vector<std::shared_ptr<VXPreset>> presets() const { return presets_; }

    // Rebuilds the list from the folder; a preset whose hash is unchanged
    // keeps its object (and so its amount and expanded state).
    void reloadData();
    void sortPresets();

    // The last preset of that exact name, or null.
    std::shared_ptr<VXPreset> preseetWithName(std::string_view name) const;
    // "Priority" of the first entry naming it; 2147483647 when none does.
    std::int64_t priorityOfPresetWithName(std::string_view name) const;
    // The preset named by the first entry whose range holds iso (the Apple
    // range for Apple's mobile devices); null when that preset is missing or
    // no entry holds iso.
    std::shared_ptr<VXPreset> presetWithIso(std::int64_t iso, bool forAppleMobileDevice) const;
    // "CellImageName" of the first entry naming the preset.
    std::optional<std::string> backgoundImageForPreset(const VXPreset& preset) const;

    // A new preset file in this folder (" 2", " 3", ... appended to the name
    // while the file exists); null when the name is unusable or the save fails.
    std::shared_ptr<VXPreset> createPresetWithName(const std::string& name, const VXPresetParameterMap& parameters);
    // Copies the preset's file into this folder (under a free name) and takes
    // the preset over.
    bool addPreset(const std::shared_ptr<VXPreset>& preset, vx::Error* error = nullptr);
    // Deletes the file when it lies directly in this folder, drops the preset
    // and marks it deleted.
    void removePreset(const std::shared_ptr<VXPreset>& preset);
    // Renames the folder. name: requested in, used out (" 2", " 3", ...
    // appended while a folder of that name exists). A name with "/" or NUL,
    // ".", ".." or empty is refused.
    bool setName(std::string& name, vx::Error* error = nullptr);

    // Whether a typed group name stays a single folder name.
    static bool isUsableFolderName(std::string_view name);

private:
    explicit VXPresetGroup(std::string path);
    const vx::Dictionary* entryNamed(std::string_view name) const;
    std::vector<std::string> listPresetFiles() const;

    std::string path_;
    std::string name_;
    bool expanded_ = false;
    std::optional<vx::Dictionary> presetsInfo_;
    std::vector<std::shared_ptr<VXPreset>> presets_;
};
