#pragma once
// The application's name and short version as the program announces them
// (set once at start-up); unset in tests and tools.

#include <optional>
#include <string>

namespace vx {

class BundleInfo {
public:
    static void set(std::optional<std::string> name, std::optional<std::string> shortVersion);
    static std::optional<std::string> name();
    static std::optional<std::string> shortVersion();
};

}  // namespace vx
