#include "ui/canvas/display/DisplayRendererChoice.h"

#include "platform/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cstdlib>
#include <cstring>

namespace vx::ui {

bool DisplayRendererChoice::glAvailable() {
    QOpenGLContext context;
    if (!context.create() || context.isOpenGLES()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    const auto format = context.format();
    const bool ok = format.majorVersion() > 1 || (format.majorVersion() == 1 && format.minorVersion() >= 2);
    // A core profile has no GLSL 1.10 attribute and varying.
    const bool compatible = format.profile() != QSurfaceFormat::CoreProfile;
    context.doneCurrent();
    return ok && compatible;
}

DisplayRendererChoice::Kind DisplayRendererChoice::choice() {
    static const Kind kind = [] {
        if (const char* forced = std::getenv(kEnvironmentVariable)) {
            if (std::strcmp(forced, "gl") == 0) return Kind::GL;
            if (std::strcmp(forced, "software") == 0) return Kind::Software;
            VX_LOG_WARNING("%s=\"%s\" is neither \"gl\" nor \"software\"; ignored", kEnvironmentVariable, forced);
        }
        return glAvailable() ? Kind::GL : Kind::Software;
    }();
    return kind;
}

}  // namespace vx::ui
