#include "canvas/DisplayTestSupport.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <gtest/gtest.h>

using vx::ui::ColorCube;
using vx::ui::SoftwareDisplayRenderer;
using vx::ui::VXImageDisplayLayer;

namespace {

std::shared_ptr<ColorCube> identityCube() { return std::make_shared<ColorCube>(ColorCube::identityLattice(128), 128); }

QRgb expectedThroughCube(const ColorCube& cube, const std::uint8_t* argb) {
    std::uint8_t c[4];
    cube.sample(argb[1], argb[2], argb[3], c);
    return qRgba(c[0], c[1], c[2], c[3]);
}

}  // namespace

// At one image pixel per layer pixel every pixel is its own colour through
// the cube; the first buffer row is at the top, the image sits in the bottom
// left corner of a larger layer and the rest is transparent.
TEST(SoftwareDisplayRenderer, DrawsEachPixelThroughTheCubeAnchoredBottomLeft) {
    auto cube = ColorCube::create(VXImage::imageColorSpace()->iccProfile(), vx::test::testDisplayProfile());
    ASSERT_TRUE(cube.ok());
    const auto argb = vx::test::testPixels(13, 9);
    VXImageDisplayLayer layer;
    layer.setColorCube(*cube);
    layer.setImage(vx::test::imageWithBytes(13, 9, argb));
    const QImage out = SoftwareDisplayRenderer::render(layer, QSize(20, 15));
    ASSERT_EQ(out.size(), QSize(20, 15));
    const int top = 15 - 9;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            if (x < 13 && y >= top)
                ASSERT_EQ(out.pixel(x, y), expectedThroughCube(**cube, &argb[std::size_t((y - top) * 13 + x) * 4]))
                    << x << "," << y;
            else
                ASSERT_EQ(out.pixel(x, y), 0u) << x << "," << y;
        }
}

TEST(SoftwareDisplayRenderer, ScaleToFillStretchesWithNearestSampling) {
    const auto argb = vx::test::testPixels(3, 2);
    VXImageDisplayLayer layer;
    auto cube = identityCube();
    layer.setColorCube(cube);
    layer.setScaleToFill(true);
    layer.setImage(vx::test::imageWithBytes(3, 2, argb));
    const QImage out = SoftwareDisplayRenderer::render(layer, QSize(6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(out.pixel(x, y), expectedThroughCube(*cube, &argb[std::size_t((y / 2) * 3 + x / 2) * 4]));
}

TEST(SoftwareDisplayRenderer, WithoutAnImageTheLayerIsTransparent) {
    VXImageDisplayLayer layer;
    layer.setColorCube(identityCube());
    const QImage out = SoftwareDisplayRenderer::render(layer, QSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out.pixel(x, y), 0u);
}

// The renderer looks each texel up once per image and cube; a new cube or a
// new image of the same size must not reuse the old colours.
TEST(SoftwareDisplayRenderer, NewCubeOrNewImageIsLookedUpAgain) {
    auto identity = identityCube();
    auto display = ColorCube::create(VXImage::imageColorSpace()->iccProfile(), vx::test::testDisplayProfile());
    ASSERT_TRUE(display.ok());
    const auto first = vx::test::testPixels(5, 4, 1), second = vx::test::testPixels(5, 4, 2);
    VXImageDisplayLayer layer;
    layer.setColorCube(identity);
    layer.setImage(vx::test::imageWithBytes(5, 4, first));
    SoftwareDisplayRenderer::render(layer, QSize(5, 4));
    layer.setColorCube(*display);
    EXPECT_EQ(SoftwareDisplayRenderer::render(layer, QSize(5, 4)).pixel(2, 1), expectedThroughCube(**display, &first[7 * 4]));
    layer.setImage(vx::test::imageWithBytes(5, 4, second));
    EXPECT_EQ(SoftwareDisplayRenderer::render(layer, QSize(5, 4)).pixel(2, 1), expectedThroughCube(**display, &second[7 * 4]));
}

// The canvas renders into the same target paint after paint: whatever the
// target held is gone wherever the image does not reach, for an image placed
// by a content rectangle (the canvas's own placement), by the layer's
// viewport, for an empty rectangle and without an image.
TEST(SoftwareDisplayRenderer, AReusedTargetKeepsNothingOutsideTheImage) {
    const auto argb = vx::test::testPixels(4, 3);
    auto cube = identityCube();
    VXImageDisplayLayer layer;
    layer.setColorCube(cube);
    layer.setImage(vx::test::imageWithBytes(4, 3, argb));
    QImage target(10, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb stale = qRgba(255, 0, 0, 255);
    struct Case {
        const char* name;
        std::optional<QRectF> content;
        QRect imageRect;  // where the image lands, top row first; empty: nowhere
    } cases[] = {
        // 2 from the left, 1 from the bottom: rows 4 to 6 from the top.
        {"content rectangle", QRectF(2, 1, 4, 3), QRect(2, 4, 4, 3)},
        {"viewport at the bottom left", std::nullopt, QRect(0, 5, 4, 3)},
        {"empty content rectangle", QRectF(2, 1, 0, 3), QRect()},
    };
    for (const auto& c : cases) {
        target.fill(stale);
        layer.setContentRect(c.content);
        SoftwareDisplayRenderer::renderInto(layer, cube, target);
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint p(x, y);
                if (c.imageRect.contains(p)) {
                    const QPoint in = p - c.imageRect.topLeft();
                    ASSERT_EQ(target.pixel(p), expectedThroughCube(*cube, &argb[std::size_t(in.y() * 4 + in.x()) * 4]))
                        << c.name << " " << x << "," << y;
                } else {
                    ASSERT_EQ(target.pixel(p), 0u) << c.name << " " << x << "," << y;
                }
            }
    }
    layer.setImage(nullptr);
    target.fill(stale);
    SoftwareDisplayRenderer::renderInto(layer, cube, target);
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) ASSERT_EQ(target.pixel(x, y), 0u) << "no image " << x << "," << y;
}
