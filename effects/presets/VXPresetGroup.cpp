/*
 * Keeps a folder of preset files and the preset objects in memory in step. initWithPath reads the
 * listing once, then reloadData gathers the files and sortPresets orders them by the priorities in
 * that listing; reloadData does not read the listing again. Creating or adding a preset writes the
 * file first, then extends presets_ and sorts again. Lookups by name, ISO or image join listing
 * entries to presets by name alone, so a preset's name must match its entry.
 */
#include "effects/presets/VXPresetGroup.h"

#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

const char kVXPresetsInfoFileName[] = "PresetsInfo.plist";

namespace fs = std::filesystem;

namespace {

// The property list's integer reading: numbers as they are, strings by their
// leading decimal digits (after blanks and a sign), anything else 0.
std::int64_t integerValue(const vx::Value* v) {
    if (!v) return 0;
    if (v->isNumber() || v->isBool()) return v->toInt64(0);
    const std::string* s = v->string();
    if (!s) return 0;
    std::size_t i = 0;
    while (i < s->size() && std::isspace(static_cast<unsigned char>((*s)[i]))) ++i;
    bool negative = false;
    // A sign is stepped over whether it is plus or minus, but only a minus is remembered: "-12 px"
    // gives -12 and "abc" gives 0.
    if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) negative = (*s)[i++] == '-';
    std::int64_t n = 0;
    for (; i < s->size() && std::isdigit(static_cast<unsigned char>((*s)[i])); ++i) {
        const int digit = (*s)[i] - '0';
        // Tested before multiplying, since signed overflow is undefined; too large a number stops
        // at the limit of its sign. The text of INT64_MIN itself also ends here and still gives
        // the right value.
        if (n > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

// Null covers no listing, no "Presets" key and a wrong type; callers treat these as an empty
// listing.
const vx::Array* presetEntries(const std::optional<vx::Dictionary>& info) {
    if (!info) return nullptr;
    const vx::Value* presets = info->find("Presets");
    return presets ? presets->array() : nullptr;
}

void setError(vx::Error* error, vx::Error value) {
    if (error) *error = std::move(value);
}

}  // namespace

VXPresetGroup::VXPresetGroup(std::string path) : path_(std::move(path)) {
    name_ = fs::path(path_).filename().string();
}

std::shared_ptr<VXPresetGroup> VXPresetGroup::initWithPath(const std::string& path) {
    std::shared_ptr<VXPresetGroup> group(new VXPresetGroup(path));
    // The listing is optional: a missing file passes silently, an unreadable one is logged, and
    // the group loads either way without priorities.
    if (auto bytes = vx::FileSystem::readFile((fs::path(path) / kVXPresetsInfoFileName).string())) {
        auto info = vx::PropertyList::read(*bytes);
        if (info && info->dictionary())
            group->presetsInfo_ = *info->dictionary();
        else if (!info)
            VX_LOG_WARNING("Unreadable %s in %s: %s", kVXPresetsInfoFileName, path.c_str(),
                           info.error().toString().c_str());
    }
    // A missing folder is created instead, and being new it has nothing to load. Null is returned
    // only when no folder can be made.
    if (vx::FileSystem::isDirectory(path)) {
        group->reloadData();
        return group;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !vx::FileSystem::isDirectory(path)) {
        VX_LOG_ERROR("Could not create preset folder %s: %s", path.c_str(), ec.message().c_str());
        return nullptr;
    }
    return group;
}

std::string VXPresetGroup::displayName() const {
    std::string shown;
    for (std::size_t i = 0; i < name_.size();) {
        // Each "RAW" is dropped, then at most one blank at the end: "Portrait RAW" shows as
        // "Portrait".
        if (name_.compare(i, 3, "RAW") == 0) {
            i += 3;
        } else {
            shown += name_[i++];
        }
    }
    if (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

// The test is case-sensitive and matches anywhere in the name.
bool VXPresetGroup::isRAW() const { return name_.find("RAW") != std::string::npos; }
bool VXPresetGroup::isDefault() const { return name_.find("Default") != std::string::npos; }

std::vector<std::string> VXPresetGroup::listPresetFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    // The error-code forms keep a bad folder from throwing. An error ends the walk, and the files
    // found so far are still returned.
    fs::recursive_directory_iterator it(path_, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // is_regular_file follows links, so links need their own test to be left out.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        const fs::path& p = it->path();
        if (p.extension() == std::string(".") + kVXPresetFileExtension) files.push_back(p.string());
    }
    if (ec) VX_LOG_WARNING("Listing preset folder %s: %s", path_.c_str(), ec.message().c_str());
    // Directory order is unspecified; sorting gives reloadData the same sequence each time.
    std::sort(files.begin(), files.end());
    return files;
}

void VXPresetGroup::reloadData() {
    // The old objects are set aside so that files with unchanged hashes get their existing object
    // back, and references held elsewhere stay valid.
    std::vector<std::shared_ptr<VXPreset>> current = std::move(presets_);
    std::vector<std::shared_ptr<VXPreset>> loaded;
    for (const auto& file : listPresetFiles()) {
        auto preset = VXPreset::initWithPath(file);
        if (!preset) continue;
        const auto hash = preset->hash();
        auto same = std::find_if(current.begin(), current.end(), [&](const auto& p) { return p->hash() == hash; });
        if (same != current.end()) {
            preset = *same;
            // Each old object is handed out once, so two files with equal hashes do not end up
            // sharing one object.
            current.erase(same);
        }
        loaded.push_back(std::move(preset));
    }
    presets_ = std::move(loaded);
    sortPresets();
}

void VXPresetGroup::sortPresets() {
    std::vector<std::pair<std::int64_t, std::shared_ptr<VXPreset>>> keyed;
    keyed.reserve(presets_.size());
    // Looked up once per preset, as each lookup walks the listing.
    for (auto& p : presets_) keyed.emplace_back(priorityOfPresetWithName(p->name()), p);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        // Only priority 0 is ordered by name; other ties keep their present order through the
        // stable sort. Priorities 2, 0 and unlisted come out as 0, 2, unlisted.
        if (a.first == 0) return a.second->name() < b.second->name();
        return false;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) presets_[i] = std::move(keyed[i].second);
}

const vx::Dictionary* VXPresetGroup::entryNamed(std::string_view name) const {
    const vx::Array* entries = presetEntries(presetsInfo_);
    if (!entries) return nullptr;
    for (const auto& entry : *entries) {
        const vx::Dictionary* d = entry.dictionary();
        if (!d) continue;
        const vx::Value* n = d->find("Name");
        if (n && n->string() && *n->string() == name) return d;
    }
    return nullptr;
}

std::shared_ptr<VXPreset> VXPresetGroup::preseetWithName(std::string_view name) const {
    // Searching from the end means that, of several presets with one name, the last in sorted
    // order is returned.
    for (auto it = presets_.rbegin(); it != presets_.rend(); ++it)
        if ((*it)->name() == name) return *it;
    return nullptr;
}

std::int64_t VXPresetGroup::priorityOfPresetWithName(std::string_view name) const {
    const vx::Dictionary* entry = entryNamed(name);
    // An entry without "Priority" reads as 0 and sorts ahead of positive priorities, while a
    // preset with no entry gets INT32_MAX and sorts behind ordinary ones.
    return entry ? integerValue(entry->find("Priority")) : INT32_MAX;
}

std::shared_ptr<VXPreset> VXPresetGroup::presetWithIso(std::int64_t iso, bool forAppleMobileDevice) const {
    const char* minKey = forAppleMobileDevice ? "iPhoneMinValue" : "MinValue";
    const char* maxKey = forAppleMobileDevice ? "iPhoneMaxValue" : "MaxValue";
    const vx::Array* entries = presetEntries(presetsInfo_);
    if (!entries) return nullptr;
    for (const auto& entry : *entries) {
        const vx::Dictionary* d = entry.dictionary();
        if (!d) continue;
        const vx::Value* minValue = d->find(minKey);
        const vx::Value* maxValue = d->find(maxKey);
        if (!minValue || !maxValue) continue;
        // Both bounds are inclusive and the first matching entry wins: with 100–400 before
        // 400–800, ISO 400 takes the first.
        if (integerValue(minValue) <= iso && iso <= integerValue(maxValue)) {
            const vx::Value* name = d->find("Name");
            // The search ends at this entry even when its preset is not loaded; later ranges are
            // not tried.
            return name && name->string() ? preseetWithName(*name->string()) : nullptr;
        }
    }
    return nullptr;
}

std::optional<std::string> VXPresetGroup::backgoundImageForPreset(const VXPreset& preset) const {
    const vx::Dictionary* entry = entryNamed(preset.name());
    if (!entry) return std::nullopt;
    const vx::Value* image = entry->find("CellImageName");
    if (!image || !image->string()) return std::nullopt;
    return *image->string();
}

std::shared_ptr<VXPreset> VXPresetGroup::createPresetWithName(const std::string& name,
                                                              const VXPresetParameterMap& parameters) {
    if (!VXPreset::isUsableName(name)) return nullptr;
    const std::string extension = std::string(".") + kVXPresetFileExtension;
    const std::string file = VXPreset::fileNameFromName(name);
    fs::path candidate = fs::path(path_) / (file + extension);
    // A taken file name is numbered from 2, "Name 2" and so on, so no existing file is
    // overwritten.
    for (int n = 2; vx::FileSystem::isRegularFile(candidate.string()); ++n)
        candidate = fs::path(path_) / (file + " " + std::to_string(n) + extension);
    auto preset = VXPreset::initWithPath(candidate.string());
    if (!preset) return nullptr;
    preset->setParameters(parameters);
    // The preset joins the list only after saving succeeds, so a failed save leaves the group as
    // it was.
    if (!preset->save()) return nullptr;
    presets_.push_back(preset);
    sortPresets();
    return preset;
}

bool VXPresetGroup::addPreset(const std::shared_ptr<VXPreset>& preset, vx::Error* error) {
    const fs::path source(preset->path());
    const std::string stem = source.stem().string();
    const std::string extension = source.extension().string();
    fs::path candidate = fs::path(path_) / source.filename();
    for (int n = 2; vx::FileSystem::isRegularFile(candidate.string()); ++n)
        candidate = fs::path(path_) / (stem + " " + std::to_string(n) + extension);
    // On failure the list is untouched. On success the caller's own object joins it, not a second
    // one.
    if (!preset->copyToPath(candidate.string(), false, error)) return false;
    presets_.push_back(preset);
    sortPresets();
    return true;
}

void VXPresetGroup::removePreset(const std::shared_ptr<VXPreset>& preset) {
    const fs::path file(preset->path());
    // The file is deleted only if it lies directly in this group's folder. Normalising lets
    // spellings such as "a/./b" and "a/b" compare equal.
    if (!file.empty() && file.parent_path().lexically_normal() == fs::path(path_).lexically_normal()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    const auto hash = preset->hash();
    // Drops the object itself and also entries with the same hash, so a separately loaded object
    // for the same preset goes too.
    std::erase_if(presets_, [&](const auto& p) { return p == preset || p->hash() == hash; });
    preset->setDeleted(true);
}

// Accepts a single path component only; a slash or ".." would lead to another folder, and a zero
// byte would cut the path short in system calls.
bool VXPresetGroup::isUsableFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool VXPresetGroup::setName(std::string& requested, vx::Error* error) {
    if (!isUsableFolderName(requested)) {
        setError(error, vx::Error(kVXPresetErrorDomain, -1, vx::VXLocalizedString("Invalid preset group name")));
        return false;
    }
    const fs::path parent = fs::path(path_).parent_path();
    std::string candidate = requested;
    // If "Mine" is a folder already, "Mine 2" is tried next; requested returns the name finally
    // used.
    for (int n = 2; vx::FileSystem::isDirectory((parent / candidate).string()); ++n)
        candidate = requested + " " + std::to_string(n);
    const fs::path destination = parent / candidate;
    std::error_code ec;
    // A plain file in the way is reported as an error, not numbered around as a folder is.
    if (vx::FileSystem::isRegularFile(destination.string()))
        ec = std::make_error_code(std::errc::file_exists);
    else
        fs::rename(path_, destination, ec);
    // Nothing in memory has changed yet, so the group still describes the old folder after a
    // failure.
    if (ec) {
        setError(error, vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, "Cannot rename " + path_ + ": " + ec.message()));
        return false;
    }
    // The presets keep their objects (amount, expanded, the coordinator's
    // references) but now live in the moved folder.
    const fs::path oldRoot(path_);
    for (auto& preset : presets_) {
        const fs::path p(preset->path());
        // The part below the old folder is kept: "sub/a.vqp" moves along under the new name. A
        // path that is not below it comes out empty or starting with ".." and is left alone.
        const fs::path relative = p.lexically_relative(oldRoot);
        if (!relative.empty() && *relative.begin() != "..") preset->setPath((destination / relative).string());
    }
    requested = candidate;
    path_ = destination.string();
    name_ = candidate;
    return true;
}
