#pragma once
// The interface font: Roboto Regular ("Roboto-Regular", Debian's
// fonts-roboto-unhinted), DejaVu Sans where it is missing. Registered with the
// application (which must exist) so that text measures the same on every
// machine: the widget tests, the gallery and the artwork rely on it.

#include <QString>

namespace vx::ui {

class ToolkitFonts {
public:
    // Registers the font files; returns the family registered ("Roboto" or
    // "DejaVu Sans"), empty when neither exists. With setAsDefault the family
    // becomes the application font at the given pixel size.
    static QString install(bool setAsDefault = true, int pixelSize = 12);
    static QString family();
};

}  // namespace vx::ui
