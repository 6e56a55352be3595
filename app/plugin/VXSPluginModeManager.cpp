/*
 * Turns the launch arguments a host passes into the values of one plug-in session, and separates
 * them from the program's own arguments. The shared instance starts empty and is replaced whole
 * when setArguments() assigns a freshly parsed object. Parsing and remainingArguments() walk the
 * list by the same key tables, so they agree on what belongs to the session. The host's stored
 * edit is not cached: it is read from or written to its file on each call.
 */
#include "app/plugin/VXSPluginModeManager.h"

#include "platform/FileSystem.h"

#include <cstdlib>
#include <set>
#include <string_view>

namespace {

const std::set<std::string, std::less<>>& flagKeys() {
    static const std::set<std::string, std::less<>> keys = {"-VXPluginMode", "-VXPhotoshopPluginOwner"};
    return keys;
}

// Each of these keys takes the next argument as its value, whatever that looks like. A new key
// needs an entry here as well as a branch in fromArguments(); without the entry its value would
// stay among the remaining arguments.
const std::set<std::string, std::less<>>& valueKeys() {
    static const std::set<std::string, std::less<>> keys = {
        "-VXPluginOwner", "-VXImagePath",     "-VXSavePath",           "-VXPresetName",
        "-VXPresetID",    "-VXHideWindow",    "-VXProcessAutomatically", "-VXExtrasResPath",
        "-VXOriginalImageName", "-VXSmartPresetData", "-VXExportPresetsPath"};
    return keys;
}

// The comparison is case-sensitive, so "Yes" or "TRUE" counts as false.
bool yes(std::string_view v) { return v == "YES" || v == "1" || v == "true" || v == "yes"; }

}  // namespace

VXSPluginModeManager& VXSPluginModeManager::sharedManager() {
    static VXSPluginModeManager manager;
    return manager;
}

void VXSPluginModeManager::setArguments(std::vector<std::string> arguments) {
    *this = fromArguments(std::move(arguments));
}

VXSPluginModeManager VXSPluginModeManager::fromArguments(std::vector<std::string> arguments) {
    VXSPluginModeManager m;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& key = arguments[i];
        if (key == "--") break;
        if (key == "-VXPluginMode") m.pluginMode_ = true;
        if (key == "-VXPhotoshopPluginOwner") m.pluginOwner_ = 0;
        // A value key that comes last has no value and is ignored.
        if (!valueKeys().count(key) || i + 1 >= arguments.size()) continue;
        const std::string& value = arguments[++i];
        if (key == "-VXExportPresetsPath") m.exportPresetsPath_ = value;
        else if (key == "-VXPluginOwner") m.pluginOwner_ = std::atoi(value.c_str());
        else if (key == "-VXImagePath") m.imagePath_ = value;
        else if (key == "-VXSavePath") m.savePath_ = value;
        else if (key == "-VXPresetName") m.presetName_ = value;
        else if (key == "-VXPresetID") m.presetID_ = value;
        else if (key == "-VXHideWindow") m.hideWindow_ = yes(value);
        else if (key == "-VXProcessAutomatically") m.processAutomatically_ = yes(value);
        else if (key == "-VXExtrasResPath") m.extrasResPath_ = value;
        else if (key == "-VXOriginalImageName") m.originalImageName_ = value;
        else if (key == "-VXSmartPresetData") m.smartPresetDataPath_ = value;
    }
    // Session values mean nothing outside a session.
    if (!m.pluginMode_) {
        auto exportPath = m.exportPresetsPath_;
        m = VXSPluginModeManager();
        m.exportPresetsPath_ = std::move(exportPath);
    }
    // Moved only now, because the loop's references point into this list and the reset above would
    // have emptied arguments_.
    m.arguments_ = std::move(arguments);
    return m;
}

std::optional<vx::Bytes> VXSPluginModeManager::smartPressetData() const {
    if (!pluginMode_ || !smartPresetDataPath_) return std::nullopt;
    auto bytes = vx::FileSystem::readFile(*smartPresetDataPath_);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

vx::Status VXSPluginModeManager::storeSmartPressetData(const vx::Bytes& data) const {
    if (!pluginMode_ || !smartPresetDataPath_)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorUnsupported, "The host gave no place for the edit.");
    return vx::FileSystem::writeFileAtomically(*smartPresetDataPath_, data);
}

// Given -VXPluginMode -VXImagePath a.tif b.tif, only b.tif is left. The first "--" is dropped too,
// and what follows it is kept unchanged, even if it looks like a session key.
std::vector<std::string> VXSPluginModeManager::remainingArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--") {
            rest.insert(rest.end(), arguments.begin() + std::ptrdiff_t(i) + 1, arguments.end());
            break;
        }
        if (flagKeys().count(a)) continue;
        if (valueKeys().count(a)) {
            ++i;
            continue;
        }
        rest.push_back(a);
    }
    return rest;
}
