/*
 * Wraps the platform's MD5 for bytes and strings, and puts the application's name in place of the
 * code name in texts.
 */
#include "engine/VXCommon.h"

#include "platform/Hash.h"

#include <cctype>

namespace vx {

Result<std::string> MD5(const Bytes& data) { return md5Hex(data.data(), data.size()); }

// With no NUL, find gives npos and substr keeps the whole string.
Result<std::string> MD5(std::string_view string) {
    std::size_t nul = string.find('\0');
    return md5Hex(string.substr(0, nul));
}

}  // namespace vx

std::string VXCommon::applicationName() { return "Quenara"; }

std::string VXCommon::stringWithCorrectAppNameFromString(std::string_view string) {
    static constexpr std::string_view codeName = "Quorral";
    const std::string name = applicationName();
    std::string out;
    out.reserve(string.size());
    std::size_t i = 0;
    while (i < string.size()) {
        bool match = i + codeName.size() <= string.size();
        // The length test above keeps the index inside the string. The casts matter because
        // tolower is undefined for negative char values.
        for (std::size_t k = 0; match && k < codeName.size(); ++k)
            match = std::tolower(static_cast<unsigned char>(string[i + k])) ==
                    std::tolower(static_cast<unsigned char>(codeName[k]));
        if (match) {
            out += name;
            i += codeName.size();
        } else {
            out += string[i++];
        }
    }
    return out;
}
