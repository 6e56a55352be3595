#pragma once
// Draws a display layer with OpenGL inside whatever context is current: a
// QOpenGLWidget's paintGL, a canvas host between beginNativePainting and
// endNativePainting, or a framebuffer object in tests. It needs a desktop GL
// context with the compatibility profile (Qt's default surface format): the
// shaders use GLSL 1.10's attribute, varying, texture3D and gl_FragColor.
// Its GL objects belong to the context they were made in; release them there.

#include <QRect>

#include <cstdint>
#include <memory>

namespace vx::ui {

class ColorCube;
class VXImageDisplayLayer;

class GLDisplayRenderer {
public:
    static const char* const kVertexShaderSource;
    static const char* const kFragmentShaderSource;

    enum class Outcome {
        Cleared,   // no image: the layer area is transparent
        Drawn,
        TooLarge,  // the image exceeds the texture limit: draw it with SoftwareDisplayRenderer
        Failed,    // GL refused the texture: draw it with SoftwareDisplayRenderer
    };

    GLDisplayRenderer();
    ~GLDisplayRenderer();
    GLDisplayRenderer(const GLDisplayRenderer&) = delete;
    GLDisplayRenderer& operator=(const GLDisplayRenderer&) = delete;

    // Draws the layer over `layerRect` of the bound framebuffer (GL window
    // coordinates, origin at the bottom left): clears it to transparent, then
    // the image through the colour cube. The caller's scissor, viewport,
    // program, texture bindings and attribute arrays are changed.
    // With `clear` false the layer area outside the image keeps what is
    // already drawn there (a canvas host drawing the layer over its pictures).
    Outcome draw(VXImageDisplayLayer& layer, QRect layerRect, bool clear = true);

    // The largest side of a 2-D texture; tests may lower it.
    int maxTextureSize();
    void setMaxTextureSizeLimit(int limit) { limit_ = limit; }

    // With the context current: deletes the program, shaders and cube texture.
    void releaseResources();

    // Uniform locations and program state, for tests.
    std::uint32_t displayProgram() const { return displayProgram_; }
    std::uint32_t colorCubeTexture() const { return colorCubeTexture_; }

private:
    void createDisplayProgramIfNeeded();
    void uploadColorCube(const ColorCube& cube);

    std::uint32_t colorCubeTexture_ = 0;
    std::uint32_t displayProgram_ = 0, vertShader_ = 0, fragShader_ = 0;
    std::int32_t inputTextureUniformLocation_ = -1, colorCubeUniformLocation_ = -1;
    std::shared_ptr<const ColorCube> uploadedCube_;
    int maxTextureSize_ = 0;
    int limit_ = 0;
};

}  // namespace vx::ui
