#include "ui/canvas/display/DisplayRendererChoice.h"

#include "platform/Log.h"
#include "ui/canvas/display/GLProbeProcess.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace vx::ui {

bool DisplayRendererChoice::glAvailable() {
    const auto probe = GLProbe::makeContext();
    return probe && probe->usable;
}

bool DisplayRendererChoice::platformHostsGL(const QString& platformName) {
    // These compose widgets into images in memory; a GL widget there has no framebuffer to draw into.
    for (const char* raster : {"offscreen", "minimal", "vnc", "linuxfb"})
        if (platformName == QLatin1String(raster)) return false;
    return true;
}

bool DisplayRendererChoice::isSoftwareRasteriser(std::string_view renderer) {
    std::string name(renderer);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Mesa's rasterisers name themselves so ("llvmpipe (LLVM 15.0.6, 256 bits)",
    // "softpipe", "Software Rasterizer" of the older swrast); the virtual GPUs of
    // virtual machines that draw with one of them say so in their names too.
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

DisplayRendererChoice::Kind DisplayRendererChoice::choiceFor(const char* forced, const QString& platformName,
                                                             Windows windows,
                                                             const std::function<std::optional<GLProbe>()>& probe) {
    // Hidden windows show nothing: GL there would only load a driver.
    if (windows == Windows::Hidden) return Kind::Software;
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
    if (!hostsGL) return Kind::Software;
    const auto found = probe();
    return found && found->usable && !isSoftwareRasteriser(found->renderer) ? Kind::GL : Kind::Software;
}

namespace {

using Kind = DisplayRendererChoice::Kind;

// The choice and the probe, made once per process on a thread of their own.
struct Prepared {
    std::once_flag started;
    std::shared_future<Kind> kind;
    std::shared_future<std::optional<GLProbe>> probe;
    std::thread thread;
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

// The thread uses the platform's GL, which goes with the application.
void joinPrepared() {
    if (prepared().thread.joinable()) prepared().thread.join();
}

// The probe the program's first lines started, until the choice's thread takes it.
std::mutex earlyMutex;
std::optional<GLProbeProcess> earlyProbe;

std::optional<GLProbe> probeDisplay(const std::string& platformName) {
    std::optional<GLProbeProcess> process;
    {
        std::lock_guard lock(earlyMutex);
        process.swap(earlyProbe);
    }
    const auto helper = GLProbeProcess::helperPath();
    if (!process && helper) process = GLProbeProcess::start(*helper, platformName);
    if (process) return process->answer();
    // Without the helper (a build that did not make it) the probe loads the driver here, off the main thread still.
    VX_LOG_WARNING("%s is missing: the display's GL is probed in the program", GLProbeProcess::kHelperName);
    return GLProbe::makeContext();
}

// Loads the GL driver on this thread, where it holds nobody up: the window's
// contexts, made on the main thread, then find it loaded. Asking whether
// contexts may be made on threads makes the platform's own test context.
void loadDriver() {
    if (QOpenGLContext::supportsThreadedOpenGL()) GLProbe::makeContext();
}

// One line on the canvas's renderer and why, for a person reading the log.
void logChoice(Kind kind, const char* forced, const QString& platform, DisplayRendererChoice::Windows windows,
               const std::optional<GLProbe>& probe) {
    const std::string renderer = probe && !probe->renderer.empty() ? probe->renderer : "an unnamed renderer";
    if (kind == Kind::GL) {
        VX_LOG_INFO("Canvas: OpenGL on %s%s", renderer.c_str(), forced ? " (forced)" : "");
        return;
    }
    std::string why;
    if (windows == DisplayRendererChoice::Windows::Hidden)
        why = "the windows are hidden";
    else if (!DisplayRendererChoice::platformHostsGL(platform))
        why = "the platform draws windows in memory";
    else if (forced && std::strcmp(forced, "software") == 0)
        why = "forced";
    else if (!probe)
        why = "the display gives no GL context";
    else if (!probe->usable)
        why = renderer + " is not desktop GL 1.2 or later";
    else
        why = renderer + " draws on the processor";
    VX_LOG_INFO("Canvas: software renderer (%s)", why.c_str());
}

}  // namespace

void DisplayRendererChoice::startProbe(int argc, char** argv) {
    std::string platform;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) platform = argv[i + 1];
    const auto helper = GLProbeProcess::helperPath();
    if (!helper) return;
    std::lock_guard lock(earlyMutex);
    if (!earlyProbe) earlyProbe = GLProbeProcess::start(*helper, platform);
}

void DisplayRendererChoice::prepare(Windows windows) {
    if (!qGuiApp) return;
    Prepared& p = prepared();
    std::call_once(p.started, [&p, windows] {
        const char* env = std::getenv(kEnvironmentVariable);
        std::optional<std::string> forced = env ? std::optional<std::string>(env) : std::nullopt;
        const QString platform = QGuiApplication::platformName();
        std::promise<Kind> kind;
        std::promise<std::optional<GLProbe>> probe;
        p.kind = kind.get_future().share();
        p.probe = probe.get_future().share();
        p.thread = std::thread([kind = std::move(kind), probe = std::move(probe), forced, platform, windows]() mutable {
            std::optional<std::optional<GLProbe>> found;
            auto probeOnce = [&]() -> std::optional<GLProbe> {
                if (!found) found = probeDisplay(platform.toStdString());
                return *found;
            };
            const char* forcedValue = forced ? forced->c_str() : nullptr;
            const Kind chosen = choiceFor(forcedValue, platform, windows, probeOnce);
            if (chosen == Kind::GL) loadDriver();
            kind.set_value(chosen);
            // The picture size limit asks for the renderer's name, whichever canvas was chosen.
            probe.set_value(probeOnce());
            logChoice(chosen, forcedValue, platform, windows, *found);
        });
        qAddPostRoutine(joinPrepared);
    });
}

DisplayRendererChoice::Kind DisplayRendererChoice::choice() {
    prepare();
    const auto& kind = prepared().kind;
    return kind.valid() ? kind.get() : Kind::Software;
}

bool DisplayRendererChoice::answered() {
    const Prepared& p = prepared();
    auto ready = [](const auto& future) {
        return !future.valid() || future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    return ready(p.kind) && ready(p.probe);
}

std::optional<std::string> DisplayRendererChoice::rendererName() {
    prepare();
    const auto& probe = prepared().probe;
    if (!probe.valid() || !probe.get()) return std::nullopt;
    return probe.get()->renderer;
}

}  // namespace vx::ui
