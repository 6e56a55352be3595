#pragma once

#include "ui/canvas/display/GLProbe.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
// Which renderer the canvas draws its preview with, chosen once at start-up:
// GL when the display gives a desktop GL context with 3-D textures from a
// driver that draws on graphics hardware, the software renderer otherwise. A
// software rasteriser (llvmpipe, softpipe, swrast: what virtual machines and
// remote displays have) composes the whole window through GL on the
// processor, which holds the window longer than the software renderer takes;
// it counts as no GL. The environment variable QUENARA_DISPLAY_RENDERER
// ("gl" or "software") forces either. A platform that draws windows into
// plain images (offscreen, minimal, vnc, linuxfb) cannot host a GL widget,
// even where an X display lets it make a context: there it is always the
// software renderer, forced or not; so is a run whose windows stay hidden.
//
// The GL driver is never loaded on the main thread. The display's GL is
// probed in a helper process (GLProbeProcess), so a driver that is not
// chosen is never loaded into the program at all; when GL is chosen (or
// forced) the driver is loaded on the choice's own thread before choice()
// answers, and the window's GL then finds it loaded. Needs the
// QGuiApplication.

namespace vx::ui {

class DisplayRendererChoice {
public:
    static constexpr const char* kEnvironmentVariable = "QUENARA_DISPLAY_RENDERER";
    enum class Kind { GL, Software };
    enum class Windows { Shown, Hidden };

    // Starts the display's probe from the program's first lines, before the
    // QGuiApplication exists: the probe takes about as long as the
    // application's own start, and prepare() then takes its answer. The
    // platform is the one the program's arguments name (-platform), else the
    // one Qt picks from the same environment.
    static void startProbe(int argc, char** argv);
    // Starts making the choice on a thread of its own, so that the main thread
    // need not wait for it when the first canvas is made. From the main
    // thread, once the QGuiApplication exists; the application and the
    // extension call it at their launch. The first call counts.
    static void prepare(Windows windows = Windows::Shown);
    // The choice; waits for the one prepare() started (or starts it).
    static Kind choice();
    // Whether choice() and rendererName() answer at once: the choice prepare()
    // started is made, or none was started (they then make it themselves).
    static bool answered();
    // The renderer the display's GL names, for the canvas's picture size
    // limit; waits for the probe. None when no context could be made.
    static std::optional<std::string> rendererName();

    // The choice for a forced value (null when none), a platform name, whether
    // the windows are shown, and a GL probe (asked only when needed; none when
    // no context can be made).
    static Kind choiceFor(const char* forced, const QString& platformName, Windows windows,
                          const std::function<std::optional<GLProbe>()>& probe);
    // Whether the platform's windows can hold a GL widget.
    static bool platformHostsGL(const QString& platformName);
    // Whether a GL_RENDERER string names a rasteriser that runs on the processor.
    static bool isSoftwareRasteriser(std::string_view renderer);
    // Makes a context in this process (loading the driver into it) and checks
    // that it is usable desktop GL; for tests and benchmarks.
    static bool glAvailable();
};

}  // namespace vx::ui
