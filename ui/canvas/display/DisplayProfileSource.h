#pragma once
// Where the display's ICC profile comes from, in order: the file named by the
// environment variable QUENARA_DISPLAY_PROFILE, the file named by the setting
// "VXDisplayProfilePath", the X root window's "_ICC_PROFILE" property (the
// main display), and sRGB when none of them gives one. A profile that
// LittleCMS cannot read or cannot convert to gives sRGB and one log line.

#include "platform/Value.h"

#include <memory>
#include <string>

namespace vx::ui {

class DisplayProfileSource {
public:
    static constexpr const char* kOverrideEnvironmentVariable = "QUENARA_DISPLAY_PROFILE";
    static constexpr const char* kOverrideSettingKey = "VXDisplayProfilePath";

    enum class Origin { Override, Screen, Fallback };
    struct Profile {
        std::shared_ptr<const Bytes> bytes;
        Origin origin = Origin::Fallback;
    };

    // The display profile now; main thread (it reads the settings and the X server).
    static Profile current();

    // The candidate itself when LittleCMS can convert working-space colours
    // to it; otherwise sRGB, logging one line that names `whereFrom`.
    static Profile validated(std::shared_ptr<const Bytes> candidate, Origin origin, const std::string& whereFrom);

    // The root window's "_ICC_PROFILE" of the X display the application runs
    // on; empty on another platform or when the property is not set.
    static Bytes screenProfileBytes();

    static std::shared_ptr<const Bytes> sRGBProfile();
};

}  // namespace vx::ui
