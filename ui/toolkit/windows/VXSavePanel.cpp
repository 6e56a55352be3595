/*
 * Holds the save panel's state and turns a typed name into the answer path. The first allowed type
 * decides the extension, looked up again at each choice.
 */
#include "ui/toolkit/windows/VXSavePanel.h"

#include "platform/TypeIdentifiers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

void VXSavePanel::setAllowedFileTypes(std::vector<std::string> types) {
    allowedFileTypes_ = std::move(types);
    if (observer_) observer_();
}

// A type without a known extension also gives an empty string, and chooseFile() then keeps the
// name as typed.
std::string VXSavePanel::requiredExtension() const {
    if (allowedFileTypes_.empty()) return {};
    return vx::TypeIdentifiers::preferredExtension(allowedFileTypes_.front()).value_or("");
}

void VXSavePanel::chooseFile(const std::string& directory, const std::string& name) {
    std::string file = name;
    const std::string extension = requiredExtension();
    if (!extension.empty()) {
        const std::string current = std::filesystem::path(name).extension().string();
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return s;
        };
        bool matches = lower(current) == "." + extension;
        // Another extension of the same type is accepted too. With "tiff" required, "a.TIFF"
        // passes above, while "a.png", being another type, becomes "a.png.tiff".
        if (!matches && !current.empty())
            if (auto type = vx::TypeIdentifiers::forExtension(current.substr(1)))
                matches = !allowedFileTypes_.empty() && *type == allowedFileTypes_.front();
        if (!matches) file += "." + extension;
    }
    directoryURL_ = directory;
    url_ = (std::filesystem::path(directory) / file).string();
}
