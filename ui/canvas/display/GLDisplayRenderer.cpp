/*
 * Draws a layer's 8-bit image into a rectangle of the current GL framebuffer, taking each pixel's
 * display colour from a 3-D texture. draw() uploads the image to a texture that lives for that one
 * call, while the shader program and the cube texture are made on first use and kept. The cube is
 * uploaded again only when the layer hands over a different one. Drawing needs a current context,
 * and the kept objects belong to it, so releaseResources() has to run while it is current.
 */
#include "ui/canvas/display/GLDisplayRenderer.h"

#include "platform/Log.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace vx::ui {

// The arrays supply two floats per vertex; GL fills the rest of the vec4 position with z = 0 and w
// = 1.
const char* const GLDisplayRenderer::kVertexShaderSource =
    "attribute vec4 position; attribute vec4 inputTextureCoordinate; varying vec2 textureCoordinate; void main() { "
    "gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; }";
// The image's bytes run alpha, red, green, blue but are uploaded as RGBA, so alpha lands in x and
// the colour is yzw. That colour is itself the coordinate into the cube, with red along the first
// axis.
const char* const GLDisplayRenderer::kFragmentShaderSource =
    "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform sampler3D cubeTexture; void main() "
    "{ vec3 color = texture2D(inputImageTexture, textureCoordinate).yzw; gl_FragColor = texture3D(cubeTexture, "
    "color); }";

namespace {

// Dereferences the current context, so one must be current before anything here calls it.
QOpenGLExtraFunctions* gl() { return QOpenGLContext::currentContext()->extraFunctions(); }

GLuint compileShader(GLenum type, const char* source) {
    auto* f = gl();
    GLuint shader = f->glCreateShader(type);
    f->glShaderSource(shader, 1, &source, nullptr);
    f->glCompileShader(shader);
    GLint status = 0;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        GLint length = 0;
        f->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The length counts the terminating zero, so 1 means an empty log.
        if (length > 1) {
            std::string log(std::size_t(length), '\0');
            f->glGetShaderInfoLog(shader, length, nullptr, log.data());
            VX_LOG_ERROR("Shader compile log: \n%s", log.c_str());
        }
        f->glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLDisplayRenderer::GLDisplayRenderer() = default;
GLDisplayRenderer::~GLDisplayRenderer() = default;

// The driver's limit is asked for once and kept; a positive limit_ can only lower it. With a
// driver limit of 16384, a limit_ of 4096 gives 4096 and a limit_ of 0 gives 16384.
int GLDisplayRenderer::maxTextureSize() {
    if (!maxTextureSize_) gl()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    return limit_ > 0 ? std::min(limit_, maxTextureSize_) : maxTextureSize_;
}

void GLDisplayRenderer::createDisplayProgramIfNeeded() {
    if (displayProgram_) return;
    auto* f = gl();
    vertShader_ = compileShader(GL_VERTEX_SHADER, kVertexShaderSource);
    fragShader_ = compileShader(GL_FRAGMENT_SHADER, kFragmentShaderSource);
    displayProgram_ = f->glCreateProgram();
    if (vertShader_) f->glAttachShader(displayProgram_, vertShader_);
    if (fragShader_) f->glAttachShader(displayProgram_, fragShader_);
    // Attribute locations take effect at the next link, so they are bound before it; draw() relies
    // on 0 and 1.
    f->glBindAttribLocation(displayProgram_, 0, "position");
    f->glBindAttribLocation(displayProgram_, 1, "inputTextureCoordinate");
    f->glLinkProgram(displayProgram_);
    inputTextureUniformLocation_ = f->glGetUniformLocation(displayProgram_, "inputImageTexture");
    colorCubeUniformLocation_ = f->glGetUniformLocation(displayProgram_, "cubeTexture");
}

// Binds to whichever texture unit is active, so draw() selects unit 2 first.
void GLDisplayRenderer::uploadColorCube(const ColorCube& cube) {
    auto* f = gl();
    if (!colorCubeTexture_) f->glGenTextures(1, &colorCubeTexture_);
    f->glBindTexture(GL_TEXTURE_3D, colorCubeTexture_);
    // Linear filtering blends the neighbouring cube entries, so colours between them change
    // smoothly.
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Coordinates 0 and 1 lie half a texel outside the outermost entries' centres; clamping keeps
    // black and white from blending with the opposite side of the cube, as repeating would.
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, cube.size(), cube.size(), cube.size(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    cube.data());
}

GLDisplayRenderer::Outcome GLDisplayRenderer::draw(VXImageDisplayLayer& layer, QRect layerRect, bool clear) {
    auto* f = gl();
    f->glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport, so the scissor is what keeps the clear inside the layer. It is
    // turned off again on every way out.
    f->glScissor(layerRect.x(), layerRect.y(), layerRect.width(), layerRect.height());
    if (clear) {
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
    layer.displayed();
    if (!layer.image() || !layer.textureBuffer()) {
        f->glDisable(GL_SCISSOR_TEST);
        return Outcome::Cleared;
    }
    const GLsizei w = GLsizei(layer.textureWidth()), h = GLsizei(layer.textureHeight());
    const int limit = maxTextureSize();
    // Tested before a texture is made, so the caller can tell an image that is too large from an
    // upload that failed.
    if (w > limit || h > limit) {
        f->glDisable(GL_SCISSOR_TEST);
        return Outcome::TooLarge;
    }
    const std::optional<QRectF> content = layer.contentRect();
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (content && (!(content->width() > 0) || !(content->height() > 0))) {
        f->glDisable(GL_SCISSOR_TEST);
        return Outcome::Cleared;
    }
    // With a content rectangle the viewport is the whole layer and the vertices place the image;
    // without one the viewport places it and the vertices fill it.
    const QRect vp = content ? QRect(QPoint(0, 0), layerRect.size()) : layer.viewport(layerRect.size());
    f->glViewport(layerRect.x() + vp.x(), layerRect.y() + vp.y(), vp.width(), vp.height());

    // Errors left by earlier GL calls are drained, so that the check after the upload does not
    // blame them on this image.
    while (f->glGetError() != GL_NO_ERROR) {
    }
    GLuint image = 0;
    f->glActiveTexture(GL_TEXTURE1);
    f->glGenTextures(1, &image);
    f->glBindTexture(GL_TEXTURE_2D, image);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete; nearest also keeps the image's pixels unblended.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, layer.textureBuffer());
    if (f->glGetError() != GL_NO_ERROR) {
        f->glDeleteTextures(1, &image);
        f->glActiveTexture(GL_TEXTURE0);
        f->glDisable(GL_SCISSOR_TEST);
        return Outcome::Failed;
    }

    auto cube = layer.colorCube();
    f->glActiveTexture(GL_TEXTURE2);
    // Cubes are compared by pointer. Holding the uploaded one in uploadedCube_ keeps its address
    // from being reused by a new cube, which would then pass for the old.
    if (!colorCubeTexture_ || cube != uploadedCube_) {
        uploadColorCube(*cube);
        uploadedCube_ = cube;
    }
    f->glBindTexture(GL_TEXTURE_3D, colorCubeTexture_);
    createDisplayProgramIfNeeded();
    f->glUseProgram(displayProgram_);
    f->glUniform1i(inputTextureUniformLocation_, 1);
    f->glUniform1i(colorCubeUniformLocation_, 2);

    GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    if (content) {
        // The image's rectangle in the layer: the pixels whose centres it covers.
        const QRectF& c = *content;
        // Maps layer pixels to GL's -1 to 1 range: in a layer 200 wide, a rectangle at x = 50 with
        // width 100 gives left = 2 * 50 / 200 - 1 = -0.5 and right = 2 * 150 / 200 - 1 = 0.5.
        const double w = layerRect.width(), h = layerRect.height();
        const GLfloat left = GLfloat(2 * c.x() / w - 1), right = GLfloat(2 * (c.x() + c.width()) / w - 1);
        const GLfloat bottom = GLfloat(2 * c.y() / h - 1), top = GLfloat(2 * (c.y() + c.height()) / h - 1);
        const GLfloat placed[] = {left, bottom, right, bottom, left, top, right, top};
        std::copy(std::begin(placed), std::end(placed), positions);
    }
    // The first row of the buffer is drawn at the top.
    static const GLfloat coordinates[] = {0, 1, 1, 1, 0, 0, 1, 0};
    // Client-side arrays: no buffer object may be bound while they are read.
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The context may be shared with a painter: leave no arrays enabled.
    f->glDisableVertexAttribArray(0);
    f->glDisableVertexAttribArray(1);
    f->glUseProgram(0);

    // Unbinds units 1 and 2 and goes back to unit 0, the one GL starts with, for other users of
    // the context.
    f->glActiveTexture(GL_TEXTURE1);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDeleteTextures(1, &image);
    f->glActiveTexture(GL_TEXTURE2);
    f->glBindTexture(GL_TEXTURE_3D, 0);
    f->glActiveTexture(GL_TEXTURE0);
    f->glDisable(GL_SCISSOR_TEST);
    return Outcome::Drawn;
}

void GLDisplayRenderer::releaseResources() {
    if (!QOpenGLContext::currentContext()) return;
    auto* f = gl();
    if (displayProgram_) f->glDeleteProgram(displayProgram_);
    if (vertShader_) f->glDeleteShader(vertShader_);
    if (fragShader_) f->glDeleteShader(fragShader_);
    if (colorCubeTexture_) f->glDeleteTextures(1, &colorCubeTexture_);
    // Zeroed names make the next draw() build the program and upload the cube afresh.
    displayProgram_ = vertShader_ = fragShader_ = colorCubeTexture_ = 0;
    uploadedCube_.reset();
}

}  // namespace vx::ui
