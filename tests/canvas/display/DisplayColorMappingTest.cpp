/*
 * Checks that the routes from working-space pixels to display colours agree: the rendered layer,
 * converted QImages and converted engine images all have to match pixel for pixel. They share one
 * process-wide mapping, which supplies the cube and the profile it is built from. The fixture
 * gives that mapping a known override before each test and removes it afterwards. The later tests
 * replace the override and follow the effect on the cube, the notification and the fallback.
 */
#include "canvas/DisplayTestSupport.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <gtest/gtest.h>

#include <cstring>

using vx::ui::DisplayColorMapping;
using vx::ui::DisplayProfileSource;

namespace {

class DisplayColorMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayColorMapping::shared().setDisplayProfileOverride(
            std::make_shared<const vx::Bytes>(vx::test::testDisplayProfile()));
    }
    void TearDown() override { DisplayColorMapping::shared().setDisplayProfileOverride(nullptr); }
};

}  // namespace

// The canvas's pictures and the preview overlay must agree to the byte, or
// the photo changes colour when the overlay appears.
TEST_F(DisplayColorMappingTest, PicturesAndThePreviewGetTheSameColours) {
    // At a width of 37 an RGB888 row holds 111 bytes, which QImage pads to 112. A conversion that
    // took the rows as packed would drift from the second row on.
    const int w = 37, h = 11;
    const auto argb = vx::test::testPixels(w, h);
    auto image = vx::test::imageWithBytes(w, h, argb);
    vx::ui::VXImageDisplayLayer layer;
    layer.setImage(image);
    const QImage preview = vx::ui::SoftwareDisplayRenderer::render(layer, QSize(w, h));
    EXPECT_EQ(layer.colorCube(), DisplayColorMapping::shared().cube());

    QImage picture(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The source bytes are ordered alpha, red, green, blue, so p[0] is skipped and the
            // picture is opaque.
            const std::uint8_t* p = &argb[std::size_t(y * w + x) * 4];
            picture.setPixel(x, y, qRgb(p[1], p[2], p[3]));
        }
    // Formats kept as they are, and one (premultiplied) that is converted first.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                  QImage::Format_RGBA8888, QImage::Format_RGBX8888,
                                  QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(int(format));
        const QImage shown = DisplayColorMapping::shared().pictureInDisplaySpace(picture.convertToFormat(format));
        ASSERT_EQ(shown.size(), picture.size());
        // Premultiplied colours are scaled by their alpha and would look up the wrong cube
        // entries, so that format comes back as plain ARGB32.
        EXPECT_EQ(shown.format(),
                  format == QImage::Format_ARGB32_Premultiplied ? QImage::Format_ARGB32 : format);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(shown.pixel(x, y), preview.pixel(x, y)) << x << "," << y;
    }
    const QImage thumbnail = DisplayColorMapping::shared().imageInDisplaySpace(*image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(thumbnail.pixel(x, y), preview.pixel(x, y));
}

TEST_F(DisplayColorMappingTest, PictureAlphaIsKept) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 20, 30, 0));
    picture.setPixel(1, 0, qRgba(200, 100, 50, 128));
    // The cube's own fourth byte is 255 padding; copying it along with the colour would turn both
    // pixels opaque.
    const QImage shown = DisplayColorMapping::shared().pictureInDisplaySpace(picture);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(1, 0)), 128);
}

TEST_F(DisplayColorMappingTest, ProfileChangeBuildsANewCubeAndTellsTheLayers) {
    auto before = DisplayColorMapping::shared().cube();
    EXPECT_EQ(DisplayColorMapping::shared().profile().origin, DisplayProfileSource::Origin::Override);
    int told = 0;
    // The observer writes to told by reference, so it must not outlive this test.
    vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
        DisplayColorMapping::kScreenProfileDidChangeNotification, nullptr, [&](const vx::Notification&) { ++told; }));
    DisplayColorMapping::shared().setDisplayProfileOverride(
        std::make_shared<const vx::Bytes>(vx::test::testDisplayProfile(2.6)));
    // The count is read right after the setter returns, without running a queue, so the
    // notification is delivered within the call.
    EXPECT_EQ(told, 1);
    auto after = DisplayColorMapping::shared().cube();
    EXPECT_NE(after, before);
    // The whole lattice is compared, 128 steps per channel at 4 bytes an entry, because a new
    // pointer alone would not prove new colours.
    EXPECT_NE(std::memcmp(after->data(), before->data(), 4 * 128 * 128 * 128), 0);
}

// An override LittleCMS cannot use falls back like any display profile.
TEST_F(DisplayColorMappingTest, UnusableOverrideFallsBackToSRGB) {
    DisplayColorMapping::shared().setDisplayProfileOverride(std::make_shared<const vx::Bytes>(vx::Bytes{1, 2, 3}));
    // Capturing starts after the override is set and still catches the line, so the profile is
    // examined when it is asked for, not in the setter.
    vx::test::LogCapture log;
    EXPECT_EQ(DisplayColorMapping::shared().profile().origin, DisplayProfileSource::Origin::Fallback);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_NE(DisplayColorMapping::shared().cube(), nullptr);
}
