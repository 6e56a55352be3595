#pragma once
// What making a GL context on the display found: whether it is desktop GL
// the canvas can draw with (1.2 or later, 3-D textures and GLSL 1.10, not a
// core profile) and the renderer it names. Made in a process of its own
// (GLProbeProcess), so that finding out loads no GL driver into the program,
// and written on one line for the program to read back.

#include <optional>
#include <string>
#include <string_view>

namespace vx::ui {

struct GLProbe {
    static constexpr std::string_view kAnswerTag = "quenara-gl-probe 1";

    bool usable = false;
    std::string renderer;  // GL_RENDERER, as the driver spells it

    // Makes a context with Qt's default format on an offscreen surface of the
    // running QGuiApplication; none when no context can be made. Loads the
    // driver into the calling process.
    static std::optional<GLProbe> makeContext();

    // One line, "quenara-gl-probe 1", a tab, 1 or 0 for usable, a tab, the
    // renderer (tabs and line ends in it become spaces), and a line end.
    std::string answer() const;
    // The probe an answer holds; none for anything else (a line cut short, another program's output).
    static std::optional<GLProbe> fromAnswer(std::string_view line);
};

}  // namespace vx::ui
