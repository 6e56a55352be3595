#pragma once
// Which renderer the canvas draws its preview with, chosen once at start-up:
// GL when a desktop GL context with 3-D textures can be made, the software
// renderer otherwise. The environment variable QUENARA_DISPLAY_RENDERER
// ("gl" or "software") forces either. Needs the QGuiApplication.

namespace vx::ui {

class DisplayRendererChoice {
public:
    static constexpr const char* kEnvironmentVariable = "QUENARA_DISPLAY_RENDERER";
    enum class Kind { GL, Software };

    static Kind choice();
    // Makes a context with Qt's default format on an offscreen surface and
    // checks that it is desktop GL 1.2 or later (3-D textures, GLSL 1.10).
    static bool glAvailable();
};

}  // namespace vx::ui
