/*
 * Turns a property list table into preset folders in two phases. plan() reads the whole table into
 * PlannedGroup and PlannedPreset values and stops at the first error, before the disk is touched.
 * writeFromTable then replaces one group folder after another, writing the presets first and their
 * listing last. A write that fails midway therefore leaves earlier groups already replaced and
 * later ones as they were.
 */
#include "effects/presets/VXFactoryPresetWriter.h"

#include "effects/presets/VXPresetGroup.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

vx::Error tableError(const std::string& what) {
    return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "Factory preset table: " + what);
}

// Null stands for a missing key and for a wrong type alike, so callers report both with one
// message.
const vx::Array* arrayAt(const vx::Value& v, const char* key) {
    const vx::Value* found = v.get(key);
    return found ? found->array() : nullptr;
}

const std::string* stringAt(const vx::Value& v, const char* key) {
    const vx::Value* found = v.get(key);
    return found ? found->string() : nullptr;
}

// The where text is the path inside the table, such as group/preset/group/parameter, so that an
// error points to its entry.
vx::Result<float> finiteAt(const vx::Value& v, const char* key, const std::string& where) {
    const vx::Value* found = v.get(key);
    if (!found || !found->isNumber() || !std::isfinite(found->toDouble()))
        return tableError(where + ": \"" + key + "\" must be a finite number");
    return float(found->toDouble());
}

vx::Result<VXPresetParameterMap> parametersOf(const vx::Value& preset, const std::string& where) {
    VXPresetParameterMap map;
    const vx::Value* groups = preset.get("Parameters");
    // A preset without "Parameters" is valid and gets an empty map; only a wrong type is an error.
    if (!groups) return map;
    if (!groups->dictionary()) return tableError(where + ": \"Parameters\" must be a dictionary");
    for (const auto& [group, entries] : *groups->dictionary()) {
        if (!entries.dictionary()) return tableError(where + "/" + group + " must be a dictionary");
        for (const auto& [identifier, fields] : *entries.dictionary()) {
            const std::string at = where + "/" + group + "/" + identifier;
            const std::string* name = stringAt(fields, "Name");
            if (!name) return tableError(at + ": \"Name\" must be a string");
            auto lo = finiteAt(fields, "MinValue", at);
            auto hi = finiteAt(fields, "MaxValue", at);
            auto def = finiteAt(fields, "DefaultValue", at);
            auto value = finiteAt(fields, "Value", at);
            // All four are read before any is used, and the first bad one in this order is
            // reported.
            for (const auto* r : {&lo, &hi, &def, &value})
                if (!*r) return r->error();
            // The parameter is built around its default, so the preset's own value has to be set
            // separately. The identifier serves both as the map key and as the parameter's own.
            auto p = VXParameter::parameterWithName(*name, *lo, *hi, *def, identifier);
            p->setValue(*value);
            map[group][identifier] = std::move(p);
        }
    }
    return map;
}

// The parameters go into the preset's file, while info becomes its entry in the group's listing.
struct PlannedPreset {
    std::string name;
    std::optional<std::string> description;
    VXPresetParameterMap parameters;
    vx::Dictionary info;
};

struct PlannedGroup {
    std::string name;
    std::vector<PlannedPreset> presets;
};

vx::Result<std::vector<PlannedGroup>> plan(const vx::Value& table) {
    const vx::Array* groups = arrayAt(table, "Groups");
    if (!groups) return tableError("\"Groups\" must be an array");
    std::vector<PlannedGroup> out;
    for (const auto& g : *groups) {
        const std::string* name = stringAt(g, "Name");
        // The name becomes a folder under root that is later removed with all its contents, so a
        // name such as ".." must be stopped here.
        if (!name || !VXPresetGroup::isUsableFolderName(*name)) return tableError("a group needs a usable \"Name\"");
        PlannedGroup group{*name, {}};
        const vx::Array* presets = arrayAt(g, "Presets");
        if (!presets) return tableError(*name + ": \"Presets\" must be an array");
        for (const auto& p : *presets) {
            const std::string* presetName = stringAt(p, "Name");
            if (!presetName || !VXPreset::isUsableName(*presetName))
                return tableError(*name + ": a preset needs a usable \"Name\"");
            PlannedPreset preset{*presetName, std::nullopt, {}, {}};
            // A description of the wrong type counts as absent, as does a "CellImageName" further
            // down; neither stops the plan.
            if (const std::string* d = stringAt(p, "Description")) preset.description = *d;
            auto parameters = parametersOf(p, *name + "/" + *presetName);
            if (!parameters) return parameters.error();
            preset.parameters = std::move(*parameters);
            preset.info.set("Name", *presetName);
            // These are optional and copied as they stand. A missing key stays missing in the
            // listing, which matters to readers: presetWithIso passes over entries without both
            // bounds.
            for (const char* key : {"Priority", "MinValue", "MaxValue", "iPhoneMinValue", "iPhoneMaxValue"}) {
                const vx::Value* v = p.get(key);
                if (!v) continue;
                if (!v->isInteger()) return tableError(*name + "/" + *presetName + ": \"" + key + "\" must be an integer");
                preset.info.set(key, *v);
            }
            if (const std::string* cell = stringAt(p, "CellImageName")) preset.info.set("CellImageName", *cell);
            group.presets.push_back(std::move(preset));
        }
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace

vx::Status VXFactoryPresetWriter::writeFromTable(const vx::Value& table, const std::string& root) {
    // Nothing above this point writes, so an error returned here leaves the folders unchanged.
    auto groups = plan(table);
    if (!groups) return groups.error();
    for (const auto& group : *groups) {
        const fs::path folder = fs::path(root) / group.name;
        std::error_code ec;
        // Clearing the folder gets rid of presets the table no longer names; VXPresetGroup loads
        // whatever preset files it finds there, listed or not.
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        if (ec) return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, folder.string() + ": " + ec.message());
        vx::Array entries;
        for (const auto& planned : group.presets) {
            const fs::path file = folder / (VXPreset::fileNameFromName(planned.name) + "." + kVXPresetFileExtension);
            VXPreset preset(planned.name, planned.parameters);
            // The path has to be set before either call below, as it says where the preset is
            // written.
            preset.setPath(file.string());
            // With a description, setPresetDescription takes the place of save() and its result
            // counts as the result of saving.
            const bool saved = planned.description ? preset.setPresetDescription(*planned.description) : preset.save();
            if (!saved) return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, "Cannot write " + file.string());
            entries.emplace_back(planned.info);
        }
        // Written once all presets of the group are saved, so the listing names no preset whose
        // saving failed.
        auto xml = vx::PropertyList::writeXml(vx::Value(vx::Dictionary{{"Presets", vx::Value(std::move(entries))}}));
        if (!xml) return xml.error();
        auto written = vx::FileSystem::writeFileAtomically((folder / kVXPresetsInfoFileName).string(), xml->data(),
                                                           xml->size());
        if (!written) return written;
    }
    return {};
}
