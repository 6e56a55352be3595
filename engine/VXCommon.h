#pragma once
// Small helpers shared across the program: digests, a target-action call and
// the application's name.

#include "platform/Error.h"
#include "platform/Value.h"

#include <string>
#include <string_view>

namespace vx {

// MD5 of all bytes of the data, as 32 lower-case hexadecimal digits, or the
// error of a crypto library that cannot digest.
Result<std::string> MD5(const Bytes& data);
// The same digest over a string's UTF-8 bytes up to its first NUL.
Result<std::string> MD5(std::string_view string);

}  // namespace vx

class VXCommon {
public:
    static std::string applicationName();
    // Every occurrence of the code name, in any letter case, becomes the application's name.
    static std::string stringWithCorrectAppNameFromString(std::string_view string);
};

// Calls the target's action when both are there, with the argument (which may be
// null, as when there is none).
template <class Target, class Argument>
void VXPerformSelector(Target* target, void (Target::*selector)(Argument*), Argument* argument) {
    if (!target || !selector) return;
    (target->*selector)(argument);
}

template <class Target>
void VXPerformSelector(Target* target, void (Target::*selector)()) {
    if (!target || !selector) return;
    (target->*selector)();
}
