#pragma once
// A preset: a named set of stored parameter values, grouped by group
// identifier, the layer opacity that goes with it, and the file it lives in.
// The layer coordinator applies presets; the preset groups and the preset
// manager (effects/presets) own their files and folders.
//
// The file ("<name>.vqp", every "/" of the name written as ":") is a keyed
// archive of one dictionary:
//     "VXPresetDescriptionKey"  the description      (only when there is one)
//     "VXPresetParametersKey"   the parameters map   (only when not empty)
// The same description and parameters always give the same bytes: presetID
// (their MD5) is kept by plug-in hosts between runs.
//
// Preset files come from users and other machines. Decoding creates only the
// parameter classes registered for presets, takes only finite numbers, and
// refuses anything else in the file's place; such a file gives no preset.
//
// The favourite flag lives in the user defaults under the preset's hash (see
// favorite()). Changing the name or the parameters changes the hash; the flag
// follows to the new hash.
//
// Threads: name and parameters are read on the preset-preview queue as well,
// so they are replaced whole (setName, setParameters), never edited in place.
// Everything that touches files or the user defaults runs on the main thread.

#include "engine/VXLayer.h"
#include "platform/Error.h"
#include "platform/Observable.h"
#include "platform/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

extern const char kVXPresetFileExtension[];   // "vqp"
extern const char kVXPresetFavoriteKey[];     // "VXPresetFavoriteKey"
extern const char kVXPresetDescriptionKey[];  // "VXPresetDescriptionKey"
extern const char kVXPresetParametersKey[];   // "VXPresetParametersKey"
// The domain of the preset model's own errors.
extern const char kVXPresetErrorDomain[];  // "com.veltrix.corvane"

class VXPreset : public vx::Observable {
public:
    // Observable properties.
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kFavoriteKey = "favorite";

    VXPreset() = default;
    VXPreset(std::string name, VXPresetParameterMap parameters, double amount = 100);
    ~VXPreset() override = default;
    VXPreset(const VXPreset&) = delete;
    VXPreset& operator=(const VXPreset&) = delete;

    // Loads the preset file at path, or prepares a preset for it when no
    // regular file is there yet. Null (with a log line) when the file cannot
    // be read or is not a preset. A file of the old format (an array of
    // parameters) gives a preset without parameters; it is deleted when it
    // lies inside the folder set with setOldFormatDeletionFolder().
    static std::shared_ptr<VXPreset> initWithPath(const std::string& path);

    // Only the user's own presets are ever deleted for being old; the folder
    // is set by the preset manager. Empty: nothing is deleted.
    static void setOldFormatDeletionFolder(std::string folder);

    // Decoding creates parameters only of classes registered here (the
    // engine's parameter classes are; a catalogue adds its own).
    static void registerParameterClass(const std::string& name);

    // File name (without extension) → display name: every ":" becomes "/".
    static std::string nameFromPath(std::string_view fileStem);
    // Display name → file name (without extension): every "/" becomes ":".
    static std::string fileNameFromName(std::string_view name);
    // Whether a name can become a file name: not empty and without NUL.
    static bool isUsableName(std::string_view name);

    // The untranslated name: the hash must not change with the interface language.
    std::string name() const;
    // Keeps the favourite flag; does not touch the file.
    void setName(std::string name);

    // Renames the preset and its file. name: the requested name in, the name
    // used out (" 2", " 3", ... appended while a file of that name exists).
    // The result of the file copy (copyToPath).
    bool setNameError(std::string& name, vx::Error* error = nullptr);
    // Copies the file to path and moves the preset there. Fails with "Preset
    // name conflict" when a file is at path already. With removeOld the old
    // file is deleted; a failed deletion is reported through error while the
    // call still succeeds.
    bool copyToPath(const std::string& path, bool removeOld, vx::Error* error = nullptr);

    // Empty for a preset made in memory.
    std::string path() const;
    // For the group that moved the folder holding the file; the file itself
    // is not touched.
    void setPath(std::string path) { path_.store(std::make_shared<const std::string>(std::move(path))); }

    std::optional<std::string> presetDescription() const;
    // Stores the text and saves the file at once; the result of the save.
    bool setPresetDescription(std::optional<std::string> description);

    // {group identifier: {parameter identifier: preset parameter}}; never null.
    std::shared_ptr<const VXPresetParameterMap> parameters() const { return parameters_.load(); }
    // Stores a deep copy (each parameter copied) and keeps the favourite flag.
    // Does not save.
    void setParameters(const VXPresetParameterMap& parameters);

    // The layer opacity in percent that goes with the preset; never stored.
    double amount() const { return amount_.load(); }
    void setAmount(double amount) { amount_.store(amount); }

    bool expanded() const { return expanded_.load(); }
    void setExpanded(bool expanded) { expanded_.store(expanded); }

    // A deleted preset never comes back through undo.
    bool deleted() const { return deleted_.load(); }
    void setDeleted(bool deleted) { deleted_.store(deleted); }

    // The entry of "VXPresetFavoriteKey" under the hash written as an unsigned
    // decimal number; missing means no.
    bool favorite() const;
    // Writes the entry and synchronizes the defaults; announces "favorite".
    void setFavorite(bool favorite);

    // The name's stable hash, XOR the hash of every preset parameter. The same
    // in every run: documents and the favourites store it.
    std::uint64_t hash() const;
    bool isEqual(const VXPreset& other) const { return hash() == other.hash(); }

    // The file's bytes for the current description and parameters.
    vx::Result<vx::Bytes> archivedData() const;
    // MD5 of archivedData(), 32 lower-case hexadecimal digits.
    std::string presetID() const;
    // Writes archivedData() to path atomically; true without a path.
    bool save() const;

    // "<VXPreset: 0x...> ::: name: <name> ::: favorite: YES|NO"
    std::string description() const;

private:
    static std::string favoriteKeyFor(std::uint64_t hash);
    void setFavoriteForHash(bool favorite, std::uint64_t hash);

    std::atomic<std::shared_ptr<const std::string>> name_{std::make_shared<const std::string>()};
    std::atomic<std::shared_ptr<const std::string>> path_{std::make_shared<const std::string>()};
    std::atomic<std::shared_ptr<const std::string>> description_;
    std::atomic<std::shared_ptr<const VXPresetParameterMap>> parameters_{
        std::make_shared<const VXPresetParameterMap>()};
    std::atomic<double> amount_{100};
    std::atomic<bool> expanded_{false};
    std::atomic<bool> deleted_{false};
};
