#pragma once

#include <QString>

#include <functional>
// Which renderer the canvas draws its preview with, chosen once at start-up:
// GL when a desktop GL context with 3-D textures can be made, the software
// renderer otherwise. The environment variable QUENARA_DISPLAY_RENDERER
// ("gl" or "software") forces either. A platform that draws windows into
// plain images (offscreen, minimal, vnc, linuxfb) cannot host a GL widget,
// even where an X display lets it make a context: there it is always the
// software renderer, forced or not. Needs the QGuiApplication.

namespace vx::ui {

class DisplayRendererChoice {
public:
    static constexpr const char* kEnvironmentVariable = "QUENARA_DISPLAY_RENDERER";
    enum class Kind { GL, Software };

    static Kind choice();
    // Starts making the choice on a thread of its own: the probe loads the
    // GL driver, which takes a few hundred milliseconds that the main thread
    // then does not wait for when the first canvas is made. Whether the
    // platform lets a thread make a GL context is asked there too (asking
    // makes a context); where it does not, choice() probes on the main
    // thread after all. From the main thread, once the QGuiApplication
    // exists; the application and the extension call it at their launch.
    static void prepare();
    // Whether the GL probe ran on the main thread (prepare() was not called,
    // or its thread could not make a context).
    static bool probedOnMainThread();
    // The choice for a forced value (null when none), a platform name and a GL probe (asked only when needed).
    static Kind choiceFor(const char* forced, const QString& platformName, const std::function<bool()>& glAvailable);
    // Whether the platform's windows can hold a GL widget.
    static bool platformHostsGL(const QString& platformName);
    // Makes a context with Qt's default format on an offscreen surface and
    // checks that it is desktop GL 1.2 or later (3-D textures, GLSL 1.10).
    static bool glAvailable();
};

}  // namespace vx::ui
