/*
 * Finds the ICC profile that the display's colours are converted to. current() asks the sources in
 * a fixed order and stops at the first that names a profile; what that source gives goes through
 * validated(), which tries it in a small colour cube and puts sRGB in its place when the cube
 * cannot be made. Only the sRGB bytes are kept between calls, so a changed setting, file or X
 * property is seen the next time current() runs.
 */
#include "ui/canvas/display/DisplayProfileSource.h"

#include "engine/VXImage.h"
#include "platform/ColorSpace.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/canvas/display/ColorCube.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vx::ui {

namespace {

// Profiles are small; anything this large is not one.
constexpr std::size_t kMaxProfileBytes = 64u << 20;

// A file that is missing, empty, too large or cut short gives an empty buffer, not null;
// validated() then turns it into sRGB and logs the path.
std::shared_ptr<const Bytes> readProfileFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::make_shared<const Bytes>();
    in.seekg(0, std::ios::end);
    // tellg() gives -1 when the seek failed, so the test below must come before the cast to an
    // unsigned size.
    const auto length = in.tellg();
    if (length <= 0 || std::size_t(length) > kMaxProfileBytes) return std::make_shared<const Bytes>();
    in.seekg(0);
    Bytes bytes(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    if (!in) return std::make_shared<const Bytes>();
    return std::make_shared<const Bytes>(std::move(bytes));
}

}  // namespace

std::shared_ptr<const Bytes> DisplayProfileSource::sRGBProfile() {
    static const auto bytes = ColorSpace::sRGB()->iccProfileRef();
    return bytes;
}

DisplayProfileSource::Profile DisplayProfileSource::validated(std::shared_ptr<const Bytes> candidate, Origin origin,
                                                              const std::string& whereFrom) {
    // The one test that matters is the one the cube makes: can LittleCMS
    // convert working-space colours to this profile? A tiny cube answers it.
    if (candidate && !candidate->empty() &&
        ColorCube::create(VXImage::imageColorSpace()->iccProfile(), *candidate, 2).ok())
        return {std::move(candidate), origin};
    // Null, empty and unconvertible candidates all end here, and the caller's origin is replaced
    // by Fallback.
    VX_LOG_WARNING("The display profile from %s cannot be used; showing colours for sRGB", whereFrom.c_str());
    return {sRGBProfile(), Origin::Fallback};
}

DisplayProfileSource::Profile DisplayProfileSource::current() {
    // A path that is set settles the matter even when its file is unusable: the result is then
    // sRGB, not the setting's or the screen's profile.
    if (const char* path = std::getenv(kOverrideEnvironmentVariable); path && *path)
        return validated(readProfileFile(path), Origin::Override, std::string("\"") + path + "\"");
    if (auto defaults = UserDefaults::standard()) {
        const Value setting = defaults->objectForKey(kOverrideSettingKey);
        if (const std::string* path = setting.string(); path && !path->empty())
            return validated(readProfileFile(*path), Origin::Override, "\"" + *path + "\"");
    }
    Bytes screen = screenProfileBytes();
    if (!screen.empty())
        return validated(std::make_shared<const Bytes>(std::move(screen)), Origin::Screen, "the X root window");
    // A screen without a profile is an ordinary case, so this way to sRGB logs nothing.
    return {sRGBProfile(), Origin::Fallback};
}

Bytes DisplayProfileSource::screenProfileBytes() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c)) return {};
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return {};
    static const char kAtomName[] = "_ICC_PROFILE";
    // The 1 asks for the atom only if it already exists: when no client has ever named it, the
    // property cannot be set, and the reply holds XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(kAtomName) - 1, kAtomName), nullptr);
    if (!atom) return {};
    const xcb_atom_t name = atom->atom;
    free(atom);
    if (name == XCB_ATOM_NONE) return {};
    // The length is counted in 4-byte units: 67108864 / 4 = 16777216 units, which is the same 64
    // MiB limit as for files.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, name, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxProfileBytes / 4), nullptr);
    if (!reply) return {};
    Bytes bytes;
    // A property that is not set comes back with format 0 and leaves the result empty. The data
    // lies inside the reply, so it is copied before the reply is freed.
    if (reply->format == 8) {
        const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        bytes.assign(data, data + xcb_get_property_value_length(reply));
    }
    free(reply);
    return bytes;
}

}  // namespace vx::ui
