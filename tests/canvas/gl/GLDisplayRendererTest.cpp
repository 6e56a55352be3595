// The GL renderer against the software renderer, on whatever GL the X display
// gives (Mesa's llvmpipe under xvfb-run in CI). With REQUIRE_GL=1 a missing
// GL context is a failure, so a green run cannot hide a missing display.
#include "canvas/DisplayTestSupport.h"
#include "platform/NotificationCenter.h"
#include "support/WaitLimit.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/DisplayProfileSource.h"
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/canvas/display/GLDisplayRenderer.h"
#include "ui/canvas/display/GLProbe.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"
#include "ui/canvas/display/VXImageDisplayGLWidget.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using vx::ui::ColorCube;
using vx::ui::GLDisplayRenderer;
using vx::ui::SoftwareDisplayRenderer;
using vx::ui::VXImageDisplayLayer;

namespace {

// Only the exact value "1" counts: an unset variable, an empty one or "true" all leave GL
// optional.
bool glRequired() {
    const char* v = std::getenv("REQUIRE_GL");
    return v && std::strcmp(v, "1") == 0;
}

// This is a macro because FAIL() and GTEST_SKIP() return from the function they stand in; inside a
// helper they would only leave the helper. So it must stand directly in a test body, before
// anything that needs the context. When GL is required, FAIL() returns first and the skip is not
// reached.
#define REQUIRE_GL_OR_SKIP(ok, why)            \
    do {                                       \
        if (!(ok)) {                           \
            if (glRequired()) FAIL() << why;   \
            GTEST_SKIP() << why;               \
        }                                      \
    } while (0)

struct Difference {
    int worst = 0;
};

// The loops run over the size of `a`, so both images must have the same size. Alpha counts like
// the colours, and an empty `a` gives 0.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                // The channels become int before the subtraction, because QRgb is unsigned: 10
                // against 12 gives -2 and then 2, not a huge wrapped value.
                const int delta = std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
                d.worst = std::max(d.worst, delta);
            }
        }
    return d;
}

class GLDisplayRendererTest : public ::testing::Test {
protected:
    // A missing context is only noted in `ready_`; each test then decides through
    // REQUIRE_GL_OR_SKIP whether that is a skip or a failure. An OpenGL ES context counts as
    // missing too.
    void SetUp() override {
        if (!context_.create() || context_.isOpenGLES()) {
            ready_ = false;
            return;
        }
        // The surface takes the format the context really got, which may differ from the one asked
        // for, so that the two are compatible in makeCurrent().
        surface_.setFormat(context_.format());
        surface_.create();
        ready_ = surface_.isValid() && context_.makeCurrent(&surface_);
        if (ready_) {
            auto made = ColorCube::create(VXImage::imageColorSpace()->iccProfile(), vx::test::testDisplayProfile());
            ASSERT_TRUE(made.ok());
            cube_ = *made;
        }
    }
    // GL objects can only be deleted while their context is current. A test that lets go of the
    // context must therefore make it current again before it ends.
    void TearDown() override {
        if (ready_) {
            renderer_.releaseResources();
            context_.doneCurrent();
        }
    }
    // The renderer's frame in a framebuffer object, top row first.
    QImage drawGL(VXImageDisplayLayer& layer, QSize size, QRect layerRect = {},
                  GLDisplayRenderer::Outcome expected = GLDisplayRenderer::Outcome::Drawn) {
        // Creating the framebuffer object needs the fixture's context to be current.
        QOpenGLFramebufferObject fbo(size);
        fbo.bind();
        auto* f = context_.functions();
        f->glViewport(0, 0, size.width(), size.height());
        f->glClearColor(0.2f, 0.4f, 0.6f, 1.0f);  // what lies outside the layer must stay
        f->glClear(GL_COLOR_BUFFER_BIT);
        // A default QRect is null and stands for the whole framebuffer; any other is passed on in
        // GL coordinates, with y counted from the bottom.
        const auto outcome = renderer_.draw(layer, layerRect.isNull() ? QRect(QPoint(0, 0), size) : layerRect);
        // An EXPECT, not an ASSERT: the function returns a value, which ASSERT does not allow, and
        // the caller still gets the frame to compare.
        EXPECT_EQ(outcome, expected);
        f->glFinish();
        // toImage() turns GL's bottom-up rows over, so a GL rectangle with y = 4 and height 16 in
        // a frame 48 high is found at rows 28 to 43.
        QImage frame = fbo.toImage();
        fbo.release();
        return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QOpenGLContext context_;
    QOffscreenSurface surface_;
    bool ready_ = false;
    std::shared_ptr<const ColorCube> cube_;
    // Declared last and so destroyed first, while the context and the surface still exist.
    GLDisplayRenderer renderer_;
};

}  // namespace

// Tolerance: every channel within 1 level (llvmpipe filters 8-bit textures
// with 8-bit weights, the software renderer in single precision).
TEST_F(GLDisplayRendererTest, DrawsWhatTheSoftwareRendererDraws) {
    REQUIRE_GL_OR_SKIP(ready_, "no desktop GL context");
    const int w = 97, h = 61;
    const auto argb = vx::test::testPixels(w, h);
    const struct {
        const char* name;
        bool fill;
        double scaleAtSet, scaleNow;
        QSize layer;
    } cases[] = {
        {"one to one", false, 1.0, 1.0, {w, h}},
        {"image in a larger layer", false, 1.0, 1.0, {150, 100}},
        {"stretched over the layer", true, 1.0, 1.0, {291, 183}},
        {"contents scale doubled since set", false, 1.0, 2.0, {200, 130}},
        {"shrunk to fill", true, 1.0, 1.0, {40, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer is new for each case but the renderer is the fixture's, so from the second
        // case on a draw must also replace what the renderer kept from the layer before.
        VXImageDisplayLayer layer;
        layer.setColorCube(cube_);
        layer.setScaleToFill(c.fill);
        // The scale is set on both sides of setImage(). Only the fourth case changes it, from 1.0
        // to 2.0 with the picture already in place; the others set the same value twice.
        layer.setContentsScale(c.scaleAtSet);
        layer.setImage(vx::test::imageWithBytes(w, h, argb));
        layer.setContentsScale(c.scaleNow);
        const QImage gl = drawGL(layer, c.layer);
        const QImage sw = SoftwareDisplayRenderer::render(layer, c.layer);
        const Difference d = compare(gl, sw);
        EXPECT_LE(d.worst, 1);
    }
}

// In a larger framebuffer (a canvas host) the layer clears and draws only its
// own rectangle.
TEST_F(GLDisplayRendererTest, DrawsOnlyInsideTheLayerRectangle) {
    REQUIRE_GL_OR_SKIP(ready_, "no desktop GL context");
    VXImageDisplayLayer layer;
    layer.setColorCube(cube_);
    layer.setScaleToFill(true);
    layer.setImage(vx::test::imageWithBytes(8, 8, vx::test::testPixels(8, 8)));
    const QImage frame = drawGL(layer, QSize(64, 48), QRect(10, 4, 32, 16));  // GL coordinates: from the bottom
    const QImage sw = SoftwareDisplayRenderer::render(layer, QSize(32, 16));
    // The rectangle's top row counted from above is 48 - 4 - 16 = 28. The software frame has just
    // the layer's size, so it is compared with this cut-out.
    EXPECT_LE(compare(frame.copy(10, 48 - 4 - 16, 32, 16), sw).worst, 1);
    // The clear colour of drawGL() in 8 bits: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. The
    // two must change together.
    const QRgb background = qRgb(51, 102, 153);
    // The rectangle covers columns 10 to 41 and rows 28 to 43 from the top. The four points lie
    // above it, in the bottom right corner, right of it in a row it covers, and below it in a
    // column it covers (row 45).
    EXPECT_EQ(frame.pixel(5, 5), background);
    EXPECT_EQ(frame.pixel(63, 47), background);
    EXPECT_EQ(frame.pixel(45, 30), background);
    EXPECT_EQ(frame.pixel(20, 47 - 2), background);

    // A layer with neither picture nor cube still clears its rectangle to transparent black, and
    // the surroundings keep their colour.
    VXImageDisplayLayer empty;
    const QImage cleared = drawGL(empty, QSize(64, 48), QRect(10, 4, 32, 16), GLDisplayRenderer::Outcome::Cleared);
    EXPECT_EQ(cleared.pixel(20, 30), 0u);
    EXPECT_EQ(cleared.pixel(5, 5), background);
}

// A new cube (another display profile) replaces the uploaded one at the next draw.
TEST_F(GLDisplayRendererTest, ANewCubeIsUploadedAtTheNextDraw) {
    REQUIRE_GL_OR_SKIP(ready_, "no desktop GL context");
    VXImageDisplayLayer layer;
    layer.setColorCube(cube_);
    layer.setImage(vx::test::imageWithBytes(16, 16, vx::test::testPixels(16, 16)));
    drawGL(layer, QSize(16, 16));
    const auto texture = renderer_.colorCubeTexture();
    // The names are only checked to be non-zero. The texture's name is not compared after the
    // second draw, so the renderer is free to reuse it for the new cube.
    EXPECT_NE(texture, 0u);
    EXPECT_NE(renderer_.displayProgram(), 0u);
    auto other = ColorCube::create(VXImage::imageColorSpace()->iccProfile(), vx::test::testDisplayProfile(1.0));
    ASSERT_TRUE(other.ok());
    layer.setColorCube(*other);
    const QImage gl = drawGL(layer, QSize(16, 16));
    // The software frame is made from the same layer with the new cube, which makes it the
    // reference for whether the GL draw took that cube up.
    EXPECT_LE(compare(gl, SoftwareDisplayRenderer::render(layer, QSize(16, 16))).worst, 1);
}

TEST_F(GLDisplayRendererTest, ShadersCompileWithoutALogLine) {
    REQUIRE_GL_OR_SKIP(ready_, "no desktop GL context");
    // The capture starts before the first draw of this test's own new renderer, so whatever is
    // logged while its shaders are built falls into it.
    vx::test::LogCapture log;
    VXImageDisplayLayer layer;
    layer.setColorCube(cube_);
    layer.setImage(vx::test::imageWithBytes(2, 2, vx::test::testPixels(2, 2)));
    drawGL(layer, QSize(2, 2));
    // The streamed message is evaluated only if the expectation fails, that is when there is at
    // least one line for front() to return.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_FALSE(context_.format().profile() == QSurfaceFormat::CoreProfile);
}

// Beyond the texture limit the GL renderer declines (it does not draw a
// broken texture) and the widget host draws the software frame instead.
TEST_F(GLDisplayRendererTest, PictureBeyondTheTextureLimitIsDrawnInSoftware) {
    REQUIRE_GL_OR_SKIP(ready_, "no desktop GL context");
    const int limit = renderer_.maxTextureSize();
    ASSERT_GT(limit, 0);
    VXImageDisplayLayer wide;
    wide.setColorCube(cube_);
    wide.setScaleToFill(true);
    // One column more than the limit but a single row, which keeps the buffer small: with a limit
    // of 16384 it is 16385 * 4 = 65540 bytes.
    wide.setImage(vx::test::imageWithBytes(limit + 1, 1, std::vector<std::uint8_t>(std::size_t(limit + 1) * 4, 128)));
    drawGL(wide, QSize(32, 8), {}, GLDisplayRenderer::Outcome::TooLarge);

    context_.doneCurrent();
    vx::ui::VXImageDisplayGLWidget widget;
    widget.resize(60, 40);
    widget.layer().setColorCube(cube_);
    widget.layer().setScaleToFill(true);
    widget.layer().setImage(vx::test::imageWithBytes(90, 30, vx::test::testPixels(90, 30)));
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, vx::test::kWaitLimitMs));
    widget.makeCurrent();
    widget.renderer().setMaxTextureSizeLimit(64);  // the picture's 90 columns are now too many
    widget.doneCurrent();
    // grabFramebuffer() paints the widget again, so the new limit takes effect here, and
    // lastOutcome() must be read after it.
    const QImage shown = widget.grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(widget.lastOutcome(), GLDisplayRenderer::Outcome::TooLarge);
    // The software frame is rendered in device pixels, the size of the grabbed image; on a scaled
    // screen the widget's own size would be too small.
    const QSize pixels = widget.size() * widget.devicePixelRatioF();
    // No tolerance here, since the widget is expected to show the software renderer's frame
    // itself.
    EXPECT_EQ(compare(shown, SoftwareDisplayRenderer::render(widget.layer(), pixels)).worst, 0);

    widget.makeCurrent();
    // With 0 the artificial limit is gone, and the same picture is drawn by GL again.
    widget.renderer().setMaxTextureSizeLimit(0);
    widget.doneCurrent();
    const QImage byGL = widget.grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(widget.lastOutcome(), GLDisplayRenderer::Outcome::Drawn);
    EXPECT_LE(compare(byGL, shown).worst, 1);
    // The widget worked with its own context; TearDown() needs the fixture's to be current.
    ASSERT_TRUE(context_.makeCurrent(&surface_));
}

// The choice learns the display's renderer from its helper process, the same
// a context made here names, and takes GL only from hardware: under xvfb-run
// Mesa's llvmpipe draws on the processor, and the canvas is the software one.
TEST(DisplayRendererChoice, ChoosesFromTheRendererTheHelperFindsOnTheDisplay) {
    using vx::ui::DisplayRendererChoice;
    const auto here = vx::ui::GLProbe::makeContext();
    REQUIRE_GL_OR_SKIP(here && here->usable, "no desktop GL context");
    const auto named = DisplayRendererChoice::rendererName();
    ASSERT_TRUE(named) << "the GL probe's helper gave no answer";
    EXPECT_EQ(*named, here->renderer);
    const char* forced = std::getenv(DisplayRendererChoice::kEnvironmentVariable);
    // The skip comes after the name check, so that part runs even when the variable forces the
    // choice.
    if (forced) GTEST_SKIP() << DisplayRendererChoice::kEnvironmentVariable << " is set";
    EXPECT_EQ(DisplayRendererChoice::choice(), DisplayRendererChoice::isSoftwareRasteriser(here->renderer)
                                                   ? DisplayRendererChoice::Kind::Software
                                                   : DisplayRendererChoice::Kind::GL);
}

// The display profile of the main display is the root window's "_ICC_PROFILE".
TEST(DisplayProfileSourceOnX, ReadsTheRootWindowProfile) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    REQUIRE_GL_OR_SKIP(x11 && x11->connection(), "no X display");
    xcb_connection_t* c = x11->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The 0 (only_if_exists) has the server create the atom if nobody has used the name yet; 12 is
    // the name's length. The reply is allocated by xcb and must be freed here.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_ICC_PROFILE"), nullptr);
    ASSERT_NE(atom, nullptr);
    const vx::Bytes profile = vx::test::testDisplayProfile(2.2);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8, std::uint32_t(profile.size()),
                        profile.data());
    xcb_flush(c);
    EXPECT_EQ(vx::ui::DisplayProfileSource::screenProfileBytes(), profile);
    ::unsetenv(vx::ui::DisplayProfileSource::kOverrideEnvironmentVariable);
    const auto current = vx::ui::DisplayProfileSource::current();
    EXPECT_EQ(current.origin, vx::ui::DisplayProfileSource::Origin::Screen);

    // A broken profile on the root window falls back to sRGB with one line.
    const vx::Bytes broken(profile.begin(), profile.begin() + 100);
    // The first 100 bytes end inside the 128-byte ICC header, so this cannot be read as a profile.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8, std::uint32_t(broken.size()),
                        broken.data());
    xcb_flush(c);
    {
        vx::test::LogCapture log;
        EXPECT_EQ(vx::ui::DisplayProfileSource::current().origin, vx::ui::DisplayProfileSource::Origin::Fallback);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // The root window outlives this test, so the property is removed, and the last check sees that
    // no profile is left.
    xcb_delete_property(c, root, atom->atom);
    xcb_flush(c);
    free(atom);
    EXPECT_TRUE(vx::ui::DisplayProfileSource::screenProfileBytes().empty());
}

// A new profile on the root window of the same screen (a colour service
// loading a calibration) drops the colour cube: the next one is made from it.
TEST(DisplayProfileSourceOnX, ANewRootWindowProfileOnTheSameScreenRebuildsTheCube) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    REQUIRE_GL_OR_SKIP(x11 && x11->connection(), "no X display");
    ::unsetenv(vx::ui::DisplayProfileSource::kOverrideEnvironmentVariable);
    auto& mapping = vx::ui::DisplayColorMapping::shared();
    // The mapping is shared by the whole process, so an override left by another test would hide
    // the root window's profile.
    mapping.setDisplayProfileOverride(nullptr);
    mapping.followPrimaryScreen();
    xcb_connection_t* c = x11->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_ICC_PROFILE"), nullptr);
    ASSERT_NE(atom, nullptr);
    auto setRootProfile = [&](const vx::Bytes& profile) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                            std::uint32_t(profile.size()), profile.data());
        xcb_flush(c);
    };
    const vx::Bytes first = vx::test::testDisplayProfile(2.2), second = vx::test::testDisplayProfile(1.6);
    setRootProfile(first);
    // The first change may still be on its way; wait until the cube comes from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *mapping.profile().bytes == first; }, vx::test::kWaitLimitMs));
    // Taken once the mapping reports the first profile, so a different cube later can be put down
    // to the second.
    const auto before = mapping.cube();

    int changes = 0;
    // The callback writes to a local variable, so the registration must not outlast this function;
    // the token is declared after `changes` and goes first.
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        vx::ui::DisplayColorMapping::kScreenProfileDidChangeNotification, nullptr,
        [&](const vx::Notification&) { ++changes; }));
    setRootProfile(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, vx::test::kWaitLimitMs)) << "no change was reported";
    EXPECT_EQ(*mapping.profile().bytes, second);
    EXPECT_NE(mapping.cube(), before);

    // The wait after the removal lets the shared mapping notice it before the next test; its
    // result is ignored because it is only tidying up.
    xcb_delete_property(c, root, atom->atom);
    xcb_flush(c);
    free(atom);
    (void)QTest::qWaitFor([&] { return mapping.profile().origin == vx::ui::DisplayProfileSource::Origin::Fallback; },
                          vx::test::kWaitLimitMs);
}
