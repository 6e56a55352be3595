/*
 * Keeps two lists of preset groups, built-in and user, each filled from the direct subfolders of
 * its own root, and answers lookups and edits across both. reloadData drives the loading: it reads
 * both lists, makes sure the default user group exists, prunes stored favorites against what was
 * loaded and then posts the reload notification. Edits change the disk before the lists, so a
 * failed file operation leaves the lists as they were. Membership is decided by preset hash, while
 * lookups by name are left to the groups.
 */
#include "effects/presets/VXPresetManager.h"

#include "engine/CamData.h"
#include "engine/VXImage.h"
#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/ResourceResolver.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

const char VXPresetManagerDidAddPresetNotification[] = "VXPresetManagerDidAddPresetNotification";
const char VXPresetManagerDidRemPresetNotification[] = "VXPresetManagerDidRemPresetNotification";
const char VXPresetManagerDidReloadPresetsNotification[] = "VXPresetManagerDidReloadPresetsNotification";
const char VXApplicationDidBecomeActiveNotification[] = "VXApplicationDidBecomeActiveNotification";
const char kVXUserPresetsFolderName[] = "User Presets";
const char kVXPresetsFolderName[] = "Presets TEVO";

namespace fs = std::filesystem;

namespace {

constexpr const char* kQuenaraErrorDomain = "com.veltrix.quenara";
// Spelled so in every error the program has ever reported for it.
constexpr const char* kRemoveGroupErrorDomain = "com.veltrix.corvnae";

// Callers may pass a null error when they only need the result; the text is localized here, so
// call sites pass the plain English key.
void setError(vx::Error* error, const char* domain, const char* text) {
    if (error) *error = vx::Error(domain, -1, vx::VXLocalizedString(text));
}

// Sort rank of a group. "Default" is tried first, so "Default Presets" ranks 0 although it holds
// both words, and "User Presets" ranks 1. Any other name gets -1 and so sorts ahead of both.
int groupPosition(const VXPresetGroup& group) {
    static const char* const ordered[] = {"Default", "Presets"};
    for (int i = 0; i < 2; ++i)
        if (group.name().find(ordered[i]) != std::string::npos) return i;
    return -1;
}

std::string lowerAscii(std::string s) {
    // Without the cast a byte above 127 would be negative where char is signed, and passing that
    // to std::tolower is undefined.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // ASCII letters fold; other characters must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Compares hashes, not pointers, so a different object with the same hash counts as held.
bool listHolds(const std::vector<std::shared_ptr<VXPreset>>& presets, const VXPreset& preset) {
    const auto hash = preset.hash();
    return std::any_of(presets.begin(), presets.end(), [&](const auto& p) { return p->hash() == hash; });
}

vx::Value presetsInfoFromGroup(const VXPresetGroup& group) {
    vx::Array list;
    for (const auto& preset : group.presets())
        list.emplace_back(vx::Dictionary{{"name", preset->name()}, {"id", preset->presetID()}});
    return vx::Value(std::move(list));
}

}  // namespace

// Built on the first call, which also scans the disk and may create the default user folder. Both
// roots are resolved at that moment and stay fixed afterwards.
VXPresetManager& VXPresetManager::sharedManager() {
    static VXPresetManager manager(pathForGroupsOfType(kBuiltInGroups), pathForGroupsOfType(kUserGroups));
    return manager;
}

VXPresetManager::VXPresetManager(std::string builtInRoot, std::string userRoot)
    : builtInRoot_(std::move(builtInRoot)), userRoot_(std::move(userRoot)) {
    // Set before reloadData, because that call loads this manager's first presets.
    VXPreset::setOldFormatDeletionFolder(userRoot_);
    reloadData();
    // The callback captures this, so the registration must not outlive the manager; the token is
    // kept as a member for that reason.
    activeObserver_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        VXApplicationDidBecomeActiveNotification, nullptr, [this](const vx::Notification&) { appDidBecomeActive(); }));
}

VXPresetManager::~VXPresetManager() = default;

// For built-in groups the first search folder that really contains the presets folder wins. When
// none does, the result is a path that need not exist; loadGroupsWithType then finds no folders
// and the list stays empty.
std::string VXPresetManager::pathForGroupsOfType(GroupType type) {
    if (type == kUserGroups) return (fs::path(vx::FileSystem::applicationDataFolder()) / kVXPresetsFolderName).string();
    // The resolver answers for files only; the presets are a folder.
    const auto folders = vx::ResourceResolver::searchFolders();
    for (const auto& folder : folders) {
        std::error_code ec;
        const fs::path candidate = fs::path(folder) / kVXPresetsFolderName;
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    return folders.empty() ? std::string(kVXPresetsFolderName) : (fs::path(folders.front()) / kVXPresetsFolderName).string();
}

std::string VXPresetManager::presetsPath() const { return (fs::path(userRoot_) / kVXUserPresetsFolderName).string(); }

// The order matters. createDefaultGroup looks in the user list, and with that list still unread it
// would try to create a folder that may already be there. cleanFavorites drops every hash it can't
// find in the lists, so running it before both are loaded would erase valid favorites. Observers
// are told last, when everything is in place.
void VXPresetManager::reloadData() {
    loadGroupsWithType(kUserGroups);
    loadGroupsWithType(kBuiltInGroups);
    createDefaultGroup();
    cleanFavorites();
    vx::NotificationCenter::defaultCenter().post(VXPresetManagerDidReloadPresetsNotification, this);
}

// Built-in groups are read once: when the list has entries, later calls return at once. User
// groups are brought in line with the disk instead: vanished folders are dropped, surviving groups
// keep their objects and reload, and new folders are added.
void VXPresetManager::loadGroupsWithType(GroupType type) {
    auto& list = type == kUserGroups ? user_ : builtIn_;
    if (type == kBuiltInGroups && !list.empty()) return;
    if (type == kUserGroups)
        std::erase_if(list, [](const auto& g) { return !vx::FileSystem::isDirectory(g->path()); });
    for (auto& group : list) group->reloadData();

    std::vector<fs::path> folders;
    std::error_code ec;
    // A root that is missing or unreadable sets ec, so the loop body never runs; a failed
    // increment ends the scan with the folders found so far.
    for (fs::directory_iterator it(rootFor(type), ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so that one entry whose type can't be read is skipped without
        // ending the whole scan.
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) folders.push_back(it->path());
    }
    // Directory iteration has no defined order. Sorting here also settles the order of groups with
    // equal rank 0 or 1, which sortGroupArray leaves as they arrive.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        const std::string name = folder.filename().string();
        // A group already in the list was reloaded above; opening its folder again would put a
        // second object for the same folder in the list.
        if (std::any_of(list.begin(), list.end(), [&](const auto& g) { return g->name() == name; })) continue;
        auto group = VXPresetGroup::initWithPath(folder.string());
        if (!group) continue;
        // Reached only for folders not yet in the list, so a later reload doesn't reopen a group
        // that was collapsed in the meantime.
        if (name == kVXUserPresetsFolderName) group->setExpanded(true);
        list.push_back(std::move(group));
    }
    sortGroupArray(list);
}

void VXPresetManager::sortGroupArray(std::vector<std::shared_ptr<VXPresetGroup>>& groups) {
    // Unranked groups come first, by name, then "Default" groups, then "Presets" groups. For
    // example "Zoo", "Presets", "Default RAW", "Alps" becomes "Alps", "Zoo", "Default RAW",
    // "Presets". Within rank 0 or 1 the comparison reports a tie, so the stable sort is needed to
    // keep the incoming order.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const int pa = groupPosition(*a), pb = groupPosition(*b);
        if (pa != pb) return pa < pb;
        if (pa == -1) return a->name() < b->name();
        return false;
    });
}

std::vector<std::shared_ptr<VXPresetGroup>> VXPresetManager::currentDefaultPresetsGroups() const {
    std::vector<std::shared_ptr<VXPresetGroup>> current;
    for (const auto& g : builtIn_)
        if (g->isRAW() == isRaw_) current.push_back(g);
    return current;
}

std::shared_ptr<VXPresetGroup> VXPresetManager::currentDefaultPresetGroup() const {
    auto current = currentDefaultPresetsGroups();
    return current.empty() ? nullptr : current.front();
}

// User groups are collected first, so when a user preset and a built-in one share a hash, the
// user's object is returned. Built-in favorites appear only from groups matching the current RAW
// mode.
std::vector<std::shared_ptr<VXPreset>> VXPresetManager::favoritePresets() const {
    std::vector<std::shared_ptr<VXPreset>> favorites;
    auto collect = [&](const std::vector<std::shared_ptr<VXPresetGroup>>& groups) {
        for (const auto& g : groups)
            for (const auto& p : g->presets())
                if (p->favorite() && !listHolds(favorites, *p)) favorites.push_back(p);
    };
    collect(user_);
    collect(currentDefaultPresetsGroups());
    return favorites;
}

// Index layout, with three built-in groups as an example: 0 to 2 are those groups, 3 is the
// favorites, 4 is the first user group, and 5 or more gives the first user group followed by all
// built-in ones. A negative index gives an empty list. nameForPresetGroupIndex uses the same
// layout and must change with it.
std::vector<std::shared_ptr<VXPreset>> VXPresetManager::presetsForGroupIndex(int index) const {
    const int n = int(builtIn_.size());
    if (index >= 0 && index < n) return builtIn_[std::size_t(index)]->presets();
    if (index == n) return favoritePresets();
    if (index == n + 1) return user_.empty() ? std::vector<std::shared_ptr<VXPreset>>() : user_.front()->presets();
    if (index < 0) return {};
    std::vector<std::shared_ptr<VXPreset>> all;
    if (!user_.empty()) all = user_.front()->presets();
    for (const auto& g : builtIn_) {
        auto presets = g->presets();
        all.insert(all.end(), presets.begin(), presets.end());
    }
    return all;
}

std::string VXPresetManager::nameForPresetGroupIndex(int index) const {
    const int n = int(builtIn_.size());
    if (index >= 0 && index < n) return builtIn_[std::size_t(index)]->name();
    if (index == n) return "Favorites";
    if (index == n + 1 && !user_.empty()) return user_.front()->name();
    return {};
}

// Matches by name only and looks at built-in groups first, so a user preset named like a built-in
// one reports the built-in group.
std::optional<std::string> VXPresetManager::groupNameForPreset(const VXPreset& preset) const {
    const std::string name = preset.name();
    for (const auto* groups : {&builtIn_, &user_})
        for (const auto& g : *groups)
            if (g->preseetWithName(name)) return g->name();
    return std::nullopt;
}

std::optional<std::string> VXPresetManager::presetBackgroundImage(const VXPreset& preset) const {
    for (const auto& g : builtIn_)
        if (auto image = g->backgoundImageForPreset(preset)) return image;
    return std::nullopt;
}

std::map<std::string, std::string> VXPresetManager::imageNamesForPresets() const {
    std::map<std::string, std::string> names;
    for (int i = 0; i <= customPresetsGroupIndex(); ++i) {
        const std::string group = nameForPresetGroupIndex(i);
        // The image name is derived from the group name: "Default RAW" becomes
        // "cat_prev_default_raw". Renaming a group therefore changes the image it asks for.
        std::string image = "cat_prev_" + lowerAscii(group);
        std::replace(image.begin(), image.end(), ' ', '_');
        names[group] = image;
    }
    return names;
}

std::string VXPresetManager::imageNameForPresetGroupIndex(int index) const {
    const auto names = imageNamesForPresets();
    auto it = names.find(nameForPresetGroupIndex(index));
    return it == names.end() ? std::string() : it->second;
}

std::string VXPresetManager::thimbNameForPresetGroupIndex(int index) const {
    const std::string name = imageNameForPresetGroupIndex(index);
    return name.empty() ? name : name + "_sm";
}

// The search does not stop at a match, so with equal hashes the last one in group order wins. It
// covers built-in groups of both kinds, whatever the current RAW mode.
std::shared_ptr<VXPreset> VXPresetManager::defaultPresetWithHash(std::uint64_t hash) const {
    std::shared_ptr<VXPreset> found;
    for (const auto& g : builtIn_)
        for (const auto& p : g->presets())
            if (p->hash() == hash) found = p;
    return found;
}

std::shared_ptr<VXPreset> VXPresetManager::defaultPresetWithISOSpeed(std::int64_t iso, bool forAppleMobile) const {
    auto group = currentDefaultPresetGroup();
    return group ? group->presetWithIso(iso, forAppleMobile) : nullptr;
}

// The first built-in group of the requested kind decides alone: if it has no preset for this speed
// the result is null, and later groups of that kind are not asked.
std::shared_ptr<VXPreset> VXPresetManager::defaultPresetWithISOSpeedForRaw(std::int64_t iso, bool forAppleMobile,
                                                                          bool forRaw) const {
    for (const auto& g : builtIn_)
        if (g->isRAW() == forRaw) return g->presetWithIso(iso, forAppleMobile);
    return nullptr;
}

// Both ID and name must match. A preset with the right ID but another name is logged and passed
// over, and the search goes on.
std::shared_ptr<VXPreset> VXPresetManager::presetWithName(const std::string& name, const std::string& presetID) const {
    for (int i = 0; i < presetGroupsCount(); ++i) {
        for (const auto& p : presetsForGroupIndex(i)) {
            if (p->presetID() != presetID) continue;
            if (p->name() == name) return p;
            VX_LOG_ERROR("Error: Inconsistency in preset names");
        }
    }
    return nullptr;
}

// forRaw only settles ties. If a single group holds the name, its preset is returned whatever its
// kind; if "Default" and "Default RAW" both hold it, forRaw picks between them. With several
// holders and none of the wanted kind, the result is null.
std::shared_ptr<VXPreset> VXPresetManager::presetWithNameForRaw(const std::string& name, bool forRaw) const {
    std::vector<std::shared_ptr<VXPresetGroup>> holders;
    for (const auto* groups : {&builtIn_, &user_})
        for (const auto& g : *groups)
            if (g->preseetWithName(name)) holders.push_back(g);
    if (holders.empty()) return nullptr;
    if (holders.size() == 1) return holders.front()->preseetWithName(name);
    for (const auto& g : holders)
        if (g->isRAW() == forRaw) return g->preseetWithName(name);
    return nullptr;
}

// Converting a double outside the int64 range is undefined, so such values are clamped before the
// cast. The cast drops the fraction, so 125.9 gives 125; NaN and infinities give no value.
std::optional<std::int64_t> VXPresetManager::wholeISOSteps(double iso) {
    if (!std::isfinite(iso)) return std::nullopt;
    // 2^63, the first value past the largest count, is exact as a double.
    constexpr double kPastLargest = 9223372036854775808.0;
    // The comparison includes equality because 2^63 itself doesn't fit, while INT64_MAX can't be
    // written exactly as a double.
    if (iso >= kPastLargest) return INT64_MAX;
    if (iso <= -kPastLargest) return INT64_MIN;
    return std::int64_t(iso);
}

bool VXPresetManager::isRawPhoto(const VXImage& image) { return VXIsRawCamData(image.camData()); }

// The RAW choice comes from the image itself, not from the manager's current mode.
std::shared_ptr<VXPreset> VXPresetManager::defaultPresetForImage(const VXImage& image) const {
    const auto iso = wholeISOSteps(image.exifData().iso_speed);
    if (!iso) return nullptr;
    return defaultPresetWithISOSpeedForRaw(*iso, image.isAppleMobileImage(), isRawPhoto(image));
}

std::shared_ptr<VXPreset> VXPresetManager::presetWithNameForImage(const std::string& name, const VXImage& image) const {
    return presetWithNameForRaw(name, isRawPhoto(image));
}

bool VXPresetManager::isValidNameForPreset(std::string_view name) { return name.find(':') == std::string_view::npos; }

// A name is taken if any group, built-in or user, uses it in any letter case: an existing "Sunset"
// blocks "sunset".
bool VXPresetManager::canAddPresetWithName(std::string_view name) const {
    for (const auto* groups : {&builtIn_, &user_})
        for (const auto& g : *groups)
            for (const auto& p : g->presets())
                if (equalIgnoringCase(p->name(), name)) return false;
    return true;
}

// Built-in groups are recognized by object identity, the default user group by its name.
bool VXPresetManager::isItemEditable(const VXPresetGroup& group) const {
    if (group.name() == kVXUserPresetsFolderName) return false;
    return std::none_of(builtIn_.begin(), builtIn_.end(), [&](const auto& g) { return g.get() == &group; });
}

// Decided by hash, so a preset sharing its hash with a built-in one is not editable either.
bool VXPresetManager::isItemEditable(const VXPreset& preset) const { return !holdsPreset(builtIn_, preset); }

bool VXPresetManager::holdsPreset(const std::vector<std::shared_ptr<VXPresetGroup>>& groups,
                                  const VXPreset& preset) const {
    return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return listHolds(g->presets(), preset); });
}

std::shared_ptr<VXPresetGroup> VXPresetManager::userPresetsGroup() const {
    for (auto it = user_.rbegin(); it != user_.rend(); ++it)
        if ((*it)->name() == kVXUserPresetsFolderName) return *it;
    return nullptr;
}

std::shared_ptr<VXPreset> VXPresetManager::createPresetWithName(const std::string& name,
                                                                const VXPresetParameterMap& parameters,
                                                                vx::Error* error) {
    // Success here guarantees that userPresetsGroup is not null in the next step.
    if (!createDefaultGroup(error)) return nullptr;
    auto preset = userPresetsGroup()->createPresetWithName(name, parameters);
    if (!preset) {
        setError(error, kQuenaraErrorDomain, "Unable to create preset");
        return nullptr;
    }
    vx::NotificationCenter::defaultCenter().post(VXPresetManagerDidAddPresetNotification, this);
    return preset;
}

bool VXPresetManager::createGroupWithName(const std::string& name, vx::Error* error) {
    // Must come before the path is built: joining an absolute name would replace the user root,
    // and ".." would lead out of it.
    if (!VXPresetGroup::isUsableFolderName(name)) {
        setError(error, kVXPresetErrorDomain, "Invalid preset group name");
        return false;
    }
    const std::string path = (fs::path(userRoot_) / name).string();
    // initWithPath opens an existing folder instead of failing, so without this test a taken name
    // would yield a second group on the same folder.
    if (vx::FileSystem::isDirectory(path)) {
        setError(error, kVXPresetErrorDomain, "Preset Group with such name already exists. Pick different name.");
        return false;
    }
    auto group = VXPresetGroup::initWithPath(path);
    if (!group) {
        setError(error, kVXPresetErrorDomain, "Could not create directory.");
        return false;
    }
    user_.push_back(std::move(group));
    sortGroupArray(user_);
    return true;
}

// The result is read from the list, so an existing group succeeds without touching error; when
// creation fails, createGroupWithName has filled it in.
bool VXPresetManager::createDefaultGroup(vx::Error* error) {
    if (!userPresetsGroup()) createGroupWithName(kVXUserPresetsFolderName, error);
    return userPresetsGroup() != nullptr;
}

void VXPresetManager::removePreset(const std::shared_ptr<VXPreset>& preset) {
    // Walks a copy, so an observer that changes the user list during the notification can't
    // invalidate the loop. Every group holding the hash is handled, with one notification for
    // each.
    for (const auto& g : std::vector(user_)) {
        if (!listHolds(g->presets(), *preset)) continue;
        g->removePreset(preset);
        vx::NotificationCenter::defaultCenter().post(VXPresetManagerDidRemPresetNotification, this);
    }
}

bool VXPresetManager::movePreset(const std::shared_ptr<VXPreset>& preset, const std::shared_ptr<VXPresetGroup>& from,
                                 const std::shared_ptr<VXPresetGroup>& to, vx::Error* error) {
    // Within one group the copy would land in the same folder and both files
    // would then be deleted.
    if (from == to || fs::path(from->path()).lexically_normal() == fs::path(to->path()).lexically_normal()) {
        setError(error, kVXPresetErrorDomain, "The preset is already in this group.");
        return false;
    }
    // Read before addPreset, which takes the preset over into the target group; afterwards its
    // path can no longer be relied on to name the old file.
    const std::string oldPath = preset->path();
    if (!to->addPreset(preset, error)) return false;
    from->removePreset(preset);
    std::error_code ec;
    // The group's removePreset deletes only a file lying directly in its own folder, so the old
    // file is removed explicitly. The result isn't checked: a file already gone is no error, and
    // the move counts as done once the target holds the copy.
    fs::remove(oldPath, ec);
    return true;
}

bool VXPresetManager::removeGroup(const std::shared_ptr<VXPresetGroup>& group, vx::Error* error) {
    if (group->name() == kVXUserPresetsFolderName) {
        setError(error, kRemoveGroupErrorDomain, "User Presets group should not be deleted");
        return false;
    }
    // Must precede the deletion: only an object in the user list gets through, which keeps a
    // built-in folder from being removed.
    if (std::find(user_.begin(), user_.end(), group) == user_.end()) {
        setError(error, kVXPresetErrorDomain, "Only user preset groups can be deleted.");
        return false;
    }
    std::error_code ec;
    // Deletes the folder with everything in it. On an error the group stays in the list, though
    // some of its files may already be gone; a folder that no longer exists is not an error.
    fs::remove_all(group->path(), ec);
    if (ec) {
        if (error) *error = vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, ec.message());
        return false;
    }
    std::erase(user_, group);
    return true;
}

void VXPresetManager::resetPresetsAmount() {
    // A preset can turn up under several indexes, for instance as a favorite and in its group;
    // setting the same fixed value again does no harm.
    for (int i = 0; i < presetGroupsCount(); ++i)
        for (const auto& p : presetsForGroupIndex(i)) p->setAmount(100);
}

void VXPresetManager::cleanFavorites() {
    auto defaults = vx::UserDefaults::standard();
    vx::Dictionary favorites = defaults->dictionaryForKey(kVXPresetFavoriteKey);
    if (favorites.empty()) return;
    std::set<std::string> live;
    // Favorites are keyed by the hash in decimal, so a preset with hash 42 keeps the entry "42".
    // Both RAW and other built-in groups count here, so favorites outside the current mode
    // survive.
    for (const auto* groups : {&builtIn_, &user_})
        for (const auto& g : *groups)
            for (const auto& p : g->presets()) live.insert(std::to_string(p->hash()));
    vx::Dictionary kept;
    for (const auto& [key, value] : favorites)
        if (live.count(key)) kept.set(key, value);
    defaults->setObjectForKey(vx::Value(std::move(kept)), kVXPresetFavoriteKey);
    defaults->synchronize();
}

// Writes a flat array that alternates a group name with the list of its presets, built-in groups
// before user groups. Sorting is done on copies, so the display order is untouched; built-in names
// sort without regard to case, user names with it.
bool VXPresetManager::storePresetsInfoToPath(const std::string& path) const {
    vx::Array out;
    auto builtIn = builtIn_;
    std::stable_sort(builtIn.begin(), builtIn.end(),
                     [](const auto& a, const auto& b) { return lowerAscii(a->name()) < lowerAscii(b->name()); });
    for (const auto& g : builtIn) {
        out.emplace_back(g->name());
        out.push_back(presetsInfoFromGroup(*g));
    }
    auto user = user_;
    std::sort(user.begin(), user.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
    for (const auto& g : user) {
        out.emplace_back(g->name());
        out.push_back(presetsInfoFromGroup(*g));
    }
    auto xml = vx::PropertyList::writeXml(vx::Value(std::move(out)));
    if (!xml) {
        VX_LOG_ERROR("Could not write the presets list: %s", xml.error().toString().c_str());
        return false;
    }
    auto written = vx::FileSystem::writeFileAtomically(path, xml->data(), xml->size());
    if (!written) VX_LOG_ERROR("Could not write the presets list: %s", written.error().toString().c_str());
    return written.ok();
}
