/*
 * Loads, saves, renames and identifies presets. initWithPath decodes a file with a registry
 * limited to parameter classes, has decodePresetRoot check the result and stores it; archivedData
 * goes the other way and feeds both save and presetID. The favourite flag is filed under hash(),
 * which depends on the name and the parameters, so setName and setParameters read the flag before
 * the change and restore it under the new hash. Name, path, description and parameters are atomic
 * pointers to constant objects that are swapped, never edited.
 */
#include "engine/VXPreset.h"

#include "engine/VXEngineClasses.h"
#include "engine/VXParameter.h"
#include "platform/ArchiveObject.h"
#include "platform/ClassRegistry.h"
#include "platform/FileSystem.h"
#include "platform/Hash.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

const char kVXPresetFileExtension[] = "vqp";
const char kVXPresetFavoriteKey[] = "VXPresetFavoriteKey";
const char kVXPresetDescriptionKey[] = "VXPresetDescriptionKey";
const char kVXPresetParametersKey[] = "VXPresetParametersKey";
const char kVXPresetErrorDomain[] = "com.veltrix.corvane";

namespace fs = std::filesystem;

namespace {

// Guards oldFormatDeletionFolder(). As a function-local static it is constructed on first use,
// whatever the order in which other statics start up.
std::mutex& staticsMutex() {
    static std::mutex m;
    return m;
}

std::string& oldFormatDeletionFolder() {
    static std::string folder;
    return folder;
}

// Only parameters may come out of a preset file: a file naming any other
// archived class (a layer, an image) is refused before anything is made.
vx::ClassRegistry& presetClassRegistry() {
    // Built once, on first use. registerEngineClasses() has to run first because the factories are
    // taken from the shared registry. The object is never deleted, so it outlives the statics
    // destroyed at exit.
    static vx::ClassRegistry* registry = [] {
        registerEngineClasses();
        auto* r = new vx::ClassRegistry;
        for (const char* name : {"VXParameter", "VXAmountParameter", "VXColorParameter", "VXCustomCellParameter"})
            r->registerClass(name, vx::ClassRegistry::shared().factoryForName(name));
        return r;
    }();
    return *registry;
}

bool isFinite(const VXParameter& p) {
    return std::isfinite(p.minValue()) && std::isfinite(p.maxValue()) && std::isfinite(p.value()) &&
           std::isfinite(p.defaultValue());
}

// Whether file lies below folder. Both paths are resolved first (symbolic links, "..") and then
// compared component by component: /a/presets2/x.vqp is not inside /a/presets, though its text
// begins the same way. An empty folder or a path that cannot be resolved gives false, and then
// initWithPath deletes nothing.
bool isInside(const fs::path& file, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    auto fi = f.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++fi) {
        if (ri->empty()) continue;  // trailing separator
        if (fi == f.end() || *fi != *ri) return false;
    }
    // The folder itself does not count: something of the file's path must be left over.
    return fi != f.end();
}

// Lets callers pass null when they do not want the reason.
void setError(vx::Error* error, vx::Error value) {
    if (error) *error = std::move(value);
}

vx::Error fileSystemError(const std::error_code& ec, const std::string& what) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, what + ": " + ec.message());
}

// What the root dictionary of a preset file holds, once checked.
struct DecodedPreset {
    std::optional<std::string> description;
    VXPresetParameterMap parameters;
    bool oldFormat = false;
};

// A missing or null description and missing or null parameters count as absent. Any other
// unexpected type, at whatever depth, fails the whole file, so a partly read preset never comes
// out.
vx::Result<DecodedPreset> decodePresetRoot(const vx::ArchiveObject& root) {
    const vx::Error damaged(vx::kVXErrorDomain, vx::kErrorCorruptData, "not a preset archive");
    if (!root.dictionary()) return damaged;
    DecodedPreset out;
    if (const auto* d = root.get(kVXPresetDescriptionKey)) {
        const vx::Value* v = d->value();
        if (!v || !(v->isString() || v->isNull())) return damaged;
        if (v->isString()) out.description = *v->string();
    }
    const auto* p = root.get(kVXPresetParametersKey);
    if (!p || (p->value() && p->value()->isNull())) return out;
    // Only the flag is set; the array's contents are not looked at.
    if (p->array()) {
        out.oldFormat = true;
        return out;
    }
    if (!p->dictionary()) return damaged;
    for (const auto& [group, entries] : *p->dictionary()) {
        if (!entries.dictionary()) return damaged;
        // Creates the group even when it has no entries, so that an empty group survives loading
        // and saving.
        auto& target = out.parameters[group];
        for (const auto& [identifier, object] : *entries.dictionary()) {
            auto parameter = object.objectAs<VXParameter>();
            if (!parameter || !isFinite(*parameter)) return damaged;
            target[identifier] = std::move(parameter);
        }
    }
    return out;
}

// Parameters can be changed through their pointers. Sharing them with the caller would let a later
// edit there alter the preset, and its hash, unnoticed. Null entries stay null.
VXPresetParameterMap deepCopy(const VXPresetParameterMap& parameters) {
    VXPresetParameterMap copy;
    for (const auto& [group, entries] : parameters) {
        auto& target = copy[group];
        for (const auto& [identifier, parameter] : entries)
            target[identifier] = parameter ? parameter->copyWithZone() : nullptr;
    }
    return copy;
}

}  // namespace

// The path stays empty, so save() writes nothing and succeeds until setPath is called.
VXPreset::VXPreset(std::string name, VXPresetParameterMap parameters, double amount) : amount_(amount) {
    name_.store(std::make_shared<const std::string>(std::move(name)));
    parameters_.store(std::make_shared<const VXPresetParameterMap>(deepCopy(parameters)));
}

std::shared_ptr<VXPreset> VXPreset::initWithPath(const std::string& path) {
    auto preset = std::make_shared<VXPreset>();
    if (vx::FileSystem::isRegularFile(path)) {
        auto bytes = vx::FileSystem::readFile(path);
        if (!bytes) {
            VX_LOG_WARNING("Preset file skipped: %s", bytes.error().toString().c_str());
            return nullptr;
        }
        auto root = vx::KeyedUnarchiver::unarchiveObjectWithData(*bytes, presetClassRegistry());
        if (!root) {
            VX_LOG_WARNING("Preset file skipped: %s: %s", path.c_str(), root.error().toString().c_str());
            return nullptr;
        }
        auto decoded = decodePresetRoot(*root);
        if (!decoded) {
            VX_LOG_WARNING("Preset file skipped: %s: %s", path.c_str(), decoded.error().toString().c_str());
            return nullptr;
        }
        if (decoded->oldFormat) {
            std::string folder;
            {
                // The folder is copied out so that the lock is not held during file work.
                std::lock_guard lock(staticsMutex());
                folder = oldFormatDeletionFolder();
            }
            if (isInside(path, folder)) {
                std::error_code ec;
                fs::remove(path, ec);
                VX_LOG_INFO("Old preset file deleted: %s", path.c_str());
            }
        }
        preset->parameters_.store(std::make_shared<const VXPresetParameterMap>(std::move(decoded->parameters)));
        if (decoded->description)
            preset->description_.store(std::make_shared<const std::string>(std::move(*decoded->description)));
    }
    preset->setPath(path);
    // The name is taken from the file, not from the archive, which does not hold it: "B:W.vqp"
    // loads as "B/W".
    preset->name_.store(std::make_shared<const std::string>(nameFromPath(fs::path(path).stem().string())));
    preset->amount_.store(100);
    return preset;
}

void VXPreset::setOldFormatDeletionFolder(std::string folder) {
    std::lock_guard lock(staticsMutex());
    oldFormatDeletionFolder() = std::move(folder);
}

// The class must be in the shared registry already, otherwise this throws std::logic_error. Call
// it before loading files that use the class, as they are refused until then.
void VXPreset::registerParameterClass(const std::string& name) {
    auto factory = vx::ClassRegistry::shared().factoryForName(name);
    if (!factory) throw std::logic_error("preset parameter class not registered: " + name);
    presetClassRegistry().registerClass(name, std::move(factory));
}

std::string VXPreset::nameFromPath(std::string_view fileStem) {
    std::string name(fileStem);
    for (char& c : name)
        if (c == ':') c = '/';
    return name;
}

// Without this a "/" would be taken for a folder separator when setNameError builds the path.
std::string VXPreset::fileNameFromName(std::string_view name) {
    std::string file(name);
    for (char& c : file)
        if (c == '/') c = ':';
    return file;
}

bool VXPreset::isUsableName(std::string_view name) {
    // System calls take the path as a C string and would end it at a NUL.
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

std::string VXPreset::name() const { return *name_.load(); }

void VXPreset::setName(std::string name) {
    // Read while hash() still belongs to the old name. After the change the flag is looked up
    // under the new hash and written only if it differs. The entry under the old hash is left
    // alone; setNameError and copyToPath clear it where needed.
    const bool wasFavorite = favorite();
    name_.store(std::make_shared<const std::string>(std::move(name)));
    didChangeValueForKey(kNameKey);
    if (favorite() != wasFavorite) setFavorite(wasFavorite);
}

bool VXPreset::setNameError(std::string& requested, vx::Error* error) {
    if (!isUsableName(requested)) {
        setError(error, vx::Error(kVXPresetErrorDomain, -1, vx::VXLocalizedString("Invalid preset name")));
        return false;
    }
    const fs::path current(path());
    if (current.empty()) {
        setError(error, vx::Error(kVXPresetErrorDomain, -1, vx::VXLocalizedString("Preset has no file")));
        return false;
    }
    const fs::path folder = current.parent_path();
    const std::string extension = current.extension().string();
    std::string candidate = requested;
    // The file keeps the extension it has now.
    auto fileFor = [&](const std::string& n) { return folder / (fileNameFromName(n) + extension); };
    // The number is added to the requested name, not to the last candidate: with "Warm.vqp" and
    // "Warm 2.vqp" present, "Warm" becomes "Warm 3", not "Warm 2 3". For that, requested must stay
    // unchanged until the loop ends.
    for (int n = 2; vx::FileSystem::isRegularFile(fileFor(candidate).string()); ++n)
        candidate = requested + " " + std::to_string(n);
    const fs::path destination = fileFor(candidate);
    requested = candidate;

    const bool wasFavorite = favorite();
    // Has to come before setName, while hash() still gives the old entry's key.
    setFavoriteForHash(false, hash());
    setName(candidate);
    setFavorite(wasFavorite);
    // setName left path_ alone, so copyToPath still finds the old file as its source.
    return copyToPath(destination.string(), true, error);
}

bool VXPreset::copyToPath(const std::string& destination, bool removeOld, vx::Error* error) {
    if (vx::FileSystem::isRegularFile(destination)) {
        setError(error, vx::Error(kVXPresetErrorDomain, -1, vx::VXLocalizedString("Preset name conflict")));
        return false;
    }
    const std::string source = path();
    std::error_code ec;
    // copy_options::none makes an existing destination an error instead of overwriting it. A false
    // result without a code is reported as io_error.
    if (!fs::copy_file(source, destination, fs::copy_options::none, ec) || ec) {
        setError(error, fileSystemError(ec ? ec : std::make_error_code(std::errc::io_error), "Cannot copy " + source));
        return false;
    }
    const bool wasFavorite = favorite();
    if (removeOld) {
        // Done only when the old file goes: a file left behind keeps its name and parameters, and
        // so its favourite entry.
        setFavoriteForHash(false, hash());
        // remove answers false without a code when the file was already gone, hence the substitute
        // code.
        if (!fs::remove(source, ec) || ec)
            setError(error, fileSystemError(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory),
                                            "Cannot delete " + source));
    }
    setPath(destination);
    setName(nameFromPath(fs::path(destination).stem().string()));
    setFavorite(wasFavorite);
    return true;
}

std::string VXPreset::path() const { return *path_.load(); }

std::optional<std::string> VXPreset::presetDescription() const {
    auto d = description_.load();
    if (!d) return std::nullopt;
    return *d;
}

bool VXPreset::setPresetDescription(std::optional<std::string> description) {
    // No value is stored as a null pointer, which archivedData leaves out; an empty text is still
    // written.
    description_.store(description ? std::make_shared<const std::string>(std::move(*description)) : nullptr);
    return save();
}

void VXPreset::setParameters(const VXPresetParameterMap& parameters) {
    const bool wasFavorite = favorite();
    // The copy is finished before the pointer is swapped, so a reader on another queue gets either
    // the old map or the new one.
    parameters_.store(std::make_shared<const VXPresetParameterMap>(deepCopy(parameters)));
    if (favorite() != wasFavorite) setFavorite(wasFavorite);
}

std::string VXPreset::favoriteKeyFor(std::uint64_t hash) { return std::to_string(hash); }

// Nothing is cached: each call computes the hash and reads the defaults. Presets with the same
// name and parameters share one entry, and with it the flag.
bool VXPreset::favorite() const {
    const auto favorites = vx::UserDefaults::standard()->dictionaryForKey(kVXPresetFavoriteKey);
    const vx::Value* entry = favorites.find(favoriteKeyFor(hash()));
    return entry && entry->toBool(false);
}

void VXPreset::setFavorite(bool favorite) { setFavoriteForHash(favorite, hash()); }

// Takes the hash as an argument so that an entry can be cleared just before the preset's hash
// changes. The whole dictionary is read, changed and written back, which keeps the other presets'
// entries. Clearing stores false; the entry is not removed.
void VXPreset::setFavoriteForHash(bool favorite, std::uint64_t hash) {
    auto defaults = vx::UserDefaults::standard();
    auto favorites = defaults->dictionaryForKey(kVXPresetFavoriteKey);
    favorites.set(favoriteKeyFor(hash), favorite);
    defaults->setObjectForKey(vx::Value(std::move(favorites)), kVXPresetFavoriteKey);
    defaults->synchronize();
    didChangeValueForKey(kFavoriteKey);
}

// XOR makes the order of the parameters irrelevant: a name hash of 12 with parameter hashes 5 and
// 3 gives 10 either way round. Group and parameter identifiers used as map keys are not mixed in,
// and null entries are skipped.
std::uint64_t VXPreset::hash() const {
    std::uint64_t h = vx::stableHash(name());
    for (const auto& [group, entries] : *parameters())
        for (const auto& [identifier, parameter] : entries)
            if (parameter) h ^= parameter->hash();
    return h;
}

// The description goes in before the parameters, and an empty map is left out; changing either
// would change the bytes and so the presetID. Name, amount and favourite flag are not included, so
// renaming a preset keeps its ID.
vx::Result<vx::Bytes> VXPreset::archivedData() const {
    vx::ArchiveObject::ObjectDictionary root;
    if (auto d = description_.load()) root.emplace_back(kVXPresetDescriptionKey, vx::Value(*d));
    // The local pointer keeps this map alive should setParameters swap in another one meanwhile.
    const auto parameters = this->parameters();
    if (!parameters->empty()) {
        vx::ArchiveObject::ObjectDictionary groups;
        for (const auto& [group, entries] : *parameters) {
            vx::ArchiveObject::ObjectDictionary items;
            for (const auto& [identifier, parameter] : entries)
                items.emplace_back(identifier, parameter ? vx::ArchiveObject(parameter) : vx::ArchiveObject());
            groups.emplace_back(group, vx::ArchiveObject(std::move(items)));
        }
        root.emplace_back(kVXPresetParametersKey, vx::ArchiveObject(std::move(groups)));
    }
    return vx::KeyedArchiver::archivedDataWithRootObject(vx::ArchiveObject(std::move(root)));
}

// Empty when archiving or the digest fails, so callers have to allow for a missing ID.
std::string VXPreset::presetID() const {
    auto data = archivedData();
    if (!data) return {};
    auto digest = vx::md5Hex(data->data(), data->size());
    return digest ? *digest : std::string();
}

bool VXPreset::save() const {
    const std::string target = path();
    // A preset made in memory counts as saved, so setPresetDescription succeeds for it too.
    if (target.empty()) return true;
    // Archiving is finished before the file is touched; if it fails, the file on disk stays as it
    // was.
    auto data = archivedData();
    if (!data) {
        VX_LOG_ERROR("Could not archive preset %s: %s", name().c_str(), data.error().toString().c_str());
        return false;
    }
    auto written = vx::FileSystem::writeFileAtomically(target, *data);
    if (!written) VX_LOG_ERROR("Could not save preset: %s", written.error().toString().c_str());
    return written.ok();
}

std::string VXPreset::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<VXPreset: ") + address + "> ::: name: " + name() + " ::: favorite: " +
           (favorite() ? "YES" : "NO");
}
