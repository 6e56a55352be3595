#include "ui/toolkit/progress/ScreenCompositing.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::ui {

namespace {
std::optional<bool>& answerForTests() {
    static std::optional<bool> answer;
    return answer;
}

// The X screen the program's windows go to: the one DISPLAY names (":0.1"), else the first.
int displayScreenNumber() {
    const char* display = std::getenv("DISPLAY");
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}
}  // namespace

bool ScreenCompositing::composites(const QString& platformName, std::optional<bool> managerOwnsSelection) {
    for (const char* inMemory : {"offscreen", "minimal", "vnc", "linuxfb"})
        if (platformName == QLatin1String(inMemory)) return false;
    // An X display that could not be asked is taken as one without a manager:
    // an opaque sheet looks right on both, a translucent one on one only.
    if (platformName == QLatin1String("xcb")) return managerOwnsSelection.value_or(false);
    return true;
}

bool ScreenCompositing::currentScreenComposites() {
    if (answerForTests()) return *answerForTests();
    const QString platform = QGuiApplication::platformName();
    return composites(platform, platform == QLatin1String("xcb") ? xManagerOwnsSelection() : std::nullopt);
}

void ScreenCompositing::setAnswerForTests(std::optional<bool> composites) { answerForTests() = composites; }

std::optional<bool> ScreenCompositing::xManagerOwnsSelection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const std::string name = "_NET_WM_CM_S" + std::to_string(displayScreenNumber());
    // Only an atom that exists: a manager that ever ran on the display made it.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return std::nullopt;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return std::nullopt;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

}  // namespace vx::ui
