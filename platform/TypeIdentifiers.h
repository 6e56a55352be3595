#pragma once
// The one table of uniform type identifiers ("public.jpeg", ...) and the
// decoder formats and file extensions they stand for, and the one list of
// the extensions the program opens a photo by.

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

    // Every extension a photo is opened by, lower case and without the dot:
    // what the decoders themselves list for the formats of the table (every
    // camera RAW extension LibRaw reads, ".jpe", ".heif", ...). Whether a
    // path opens as a photo, and what open panels list, is decided here.
    static const std::vector<std::string>& readableExtensions();
    // Any case; false for no extension.
    static bool isReadableExtension(std::string_view extension);
};

}  // namespace vx
