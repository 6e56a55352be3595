#pragma once
// The one table of uniform type identifiers ("public.jpeg", ...) and the
// decoder formats and file extensions they stand for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TypeIdentifiers {
public:
    // The identifier of a file read by the given decoder format ("jpeg",
    // "tiff", "raw", ...) with the given extension (no dot, any case).
    static std::optional<std::string> forFormat(std::string_view format, std::string_view extension);
    static std::optional<std::string> forExtension(std::string_view extension);
    // The decoder format that writes files of the identifier, and its usual extension.
    static std::optional<std::string> formatFor(std::string_view typeIdentifier);
    static std::optional<std::string> preferredExtension(std::string_view typeIdentifier);
    // True for camera RAW identifiers: each contains "raw".
    static bool isCameraRaw(std::string_view typeIdentifier);
    static std::vector<std::string> cameraRawExtensions();
};

}  // namespace vx
