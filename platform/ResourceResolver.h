#pragma once
// Finds the program's resources (profiles, kernel sources, presets, artwork) by
// name. Search order: the folders in QUENARA_RESOURCES (colon-separated), the
// folder next to the executable's installation ("../share/quenara"), then the
// build's generated resources and the source tree's resources/ folder.
// Helper programs (the decoder process) are found the same way in their own
// folders: QUENARA_HELPERS (colon-separated), the executable's own folder,
// "../libexec/quenara" beside it, then the build's folder of helpers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class ResourceResolver {
public:
    // The path of "name" or "name.extension" in the first folder that has it.
    // Names that would leave a resource folder ("..", absolute paths) are refused.
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view extension = {});
    // The whole file, or nothing when it is missing or unreadable.
    static std::optional<std::string> contentsOfResource(std::string_view name, std::string_view extension = {});

    static std::vector<std::string> searchFolders();

    // The path of an executable helper program, or nothing when none is found.
    static std::optional<std::string> pathForHelper(std::string_view name);
    static std::vector<std::string> helperFolders();
};

}  // namespace vx
