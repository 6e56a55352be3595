#include "ui/canvas/display/DisplayRendererChoice.h"

#include "platform/Log.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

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

bool DisplayRendererChoice::platformHostsGL(const QString& platformName) {
    // These compose widgets into images in memory; a GL widget there has no framebuffer to draw into.
    for (const char* raster : {"offscreen", "minimal", "vnc", "linuxfb"})
        if (platformName == QLatin1String(raster)) return false;
    return true;
}

DisplayRendererChoice::Kind DisplayRendererChoice::choiceFor(const char* forced, const QString& platformName,
                                                             const std::function<bool()>& glAvailable) {
    const bool hostsGL = platformHostsGL(platformName);
    if (forced) {
        if (std::strcmp(forced, "software") == 0) return Kind::Software;
        if (std::strcmp(forced, "gl") == 0) {
            if (hostsGL) return Kind::GL;
            VX_LOG_WARNING("%s=gl: the \"%s\" platform cannot show GL; drawing with the software renderer",
                           kEnvironmentVariable, platformName.toUtf8().constData());
            return Kind::Software;
        }
        VX_LOG_WARNING("%s=\"%s\" is neither \"gl\" nor \"software\"; ignored", kEnvironmentVariable, forced);
    }
    return hostsGL && glAvailable() ? Kind::GL : Kind::Software;
}

namespace {

// The choice made off the main thread, once per process; none when the
// platform would not let that thread make a GL context, and the main thread
// is to probe after all.
struct Prepared {
    std::shared_future<std::optional<DisplayRendererChoice::Kind>> kind;
    std::thread thread;
    std::atomic<bool> probedOnMainThread = false;
    ~Prepared() {
        if (thread.joinable()) thread.join();
    }
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

// The probe's thread uses the platform's GL, which goes with the application.
void joinPrepared() {
    if (prepared().thread.joinable()) prepared().thread.join();
}

}  // namespace

void DisplayRendererChoice::prepare() {
    Prepared& p = prepared();
    if (p.kind.valid() || !qGuiApp) return;
    const char* forced = std::getenv(kEnvironmentVariable);
    // Even asking whether a thread may make a context makes one (the
    // platform's own test context, which loads the GL driver): that is
    // asked on the probe's thread too.
    std::packaged_task<std::optional<Kind>()> task(
        [forced = forced ? std::optional<std::string>(forced) : std::nullopt,
         platform = QGuiApplication::platformName()]() -> std::optional<Kind> {
            bool threaded = true;
            const Kind kind = choiceFor(forced ? forced->c_str() : nullptr, platform, [&threaded] {
                threaded = QOpenGLContext::supportsThreadedOpenGL();
                return threaded && glAvailable();
            });
            if (!threaded) return std::nullopt;
            return kind;
        });
    p.kind = task.get_future().share();
    p.thread = std::thread(std::move(task));
    qAddPostRoutine(joinPrepared);
}

bool DisplayRendererChoice::probedOnMainThread() { return prepared().probedOnMainThread.load(); }

DisplayRendererChoice::Kind DisplayRendererChoice::choice() {
    static const Kind kind = [] {
        Prepared& p = prepared();
        if (p.kind.valid())
            if (const auto made = p.kind.get()) return *made;
        return choiceFor(std::getenv(kEnvironmentVariable), QGuiApplication::platformName(), [&p] {
            p.probedOnMainThread = true;
            return glAvailable();
        });
    }();
    return kind;
}

}  // namespace vx::ui
