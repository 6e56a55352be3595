// The rendered preview replaces the whole-photo picture on the same pixels at
// every zoom: held against each other the two show a photo of waves at one
// place to a few hundredths of a pixel, whether the photo lies past the
// canvas's edges (panned by fractions of a point) or inside it, in canvases of
// odd sizes, turned or not, after a real drag too, at the scale factor the run
// is given (ctest runs these at 1, 1.25, 1.5, 1.75 and 2). And the canvas
// expects the engine's cut where the engine puts it.

#include "canvas/CanvasTestSupport.h"
#include "canvas/DisplayTestSupport.h"
#include "canvas/PreviewLandingChecks.h"
#include "canvas/PreviewLandingSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vx::canvas::test {
namespace {

using Kind = vx::ui::DisplayRendererChoice::Kind;

const LandingCase kLandingCases[] = {
    {"35 %, past the edges", {401, 301}, 0.35, {0.3, 0.7}}, {"50 %, past the edges", {401, 301}, 0.5, {0.3, 0.7}},
    {"70 %, past the edges", {401, 301}, 0.7, {0.3, 0.7}},  {"100 %, past the edges", {401, 301}, 1, {0.3, 0.7}},
    {"200 %, past the edges", {401, 301}, 2, {0.3, 0.7}},   {"35 %, inside an odd canvas", {801, 601}, 0.35, {}},
    {"50 %, inside an odd canvas", {1001, 701}, 0.5, {}},
    {"50 %, turned a quarter", {401, 301}, 0.5, {0.3, 0.7}, 90},
    {"200 %, turned three quarters", {401, 301}, 2, {0.3, 0.7}, 270},
};

class PreviewLandingTest : public CanvasTest {};

TEST_F(PreviewLandingTest, ThePreviewLandsOnThePictureItReplacesAtEveryZoom) {
    for (const LandingCase& c : kLandingCases) {
        SCOPED_TRACE(c.name);
        const auto shots = shootLanding(Kind::Software, c, wavePhoto(1600, 1200, c.zoom));
        ASSERT_TRUE(shots) << "a preview was asked for";
        ASSERT_EQ(shots->picture.size(), shots->preview.size());
        ASSERT_GT(shots->area.width(), 100);
        ASSERT_GT(shots->area.height(), 100);
        const QPointF shift = waveShift(shots->picture, shots->preview, shots->area, c.rotation % 180 != 0);
        EXPECT_LE(std::abs(shift.x()), kLandingTolerance) << "across";
        EXPECT_LE(std::abs(shift.y()), kLandingTolerance) << "down";
    }
}

TEST_F(PreviewLandingTest, AfterARealDragThePhotoStaysPutWhenThePreviewArrives) { expectDragLands(Kind::Software); }

// A photo smaller than the canvas at a reduced zoom, fitted, or at a zoom
// that ends its edges between device pixels: the preview is drawn at the
// picture's own scale (a phase measured near its left edge and near its right
// one stays put) and covers the device pixels the picture covered, those
// whose centres the photo covers where zoom and pan put it.
TEST_F(PreviewLandingTest, APhotoInsideTheCanvasKeepsItsScaleAndItsEdgesWhenThePreviewArrives) {
    struct Case {
        LandingCase landing;
        QSize photo;
    };
    const Case cases[] = {
        {{"an odd photo at 50 %", {1001, 701}, 0.5, {}}, {1201, 801}},
        {{"fitted, its right edge on half a pixel at factor 1", {1001, 701}, 0, {}, 0, true}, {1701, 1282}},
        {{"301 x 199 at 99.67 %", {801, 601}, 0.9967, {}}, {301, 199}},
        {{"an odd photo at 70 %, turned a quarter", {1001, 701}, 0.7, {}, 90}, {1001, 701}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landing.name);
        // The fit is half the photo's size in points.
        const double zoom = c.landing.fit ? 0.5 * qApp->devicePixelRatio() : c.landing.zoom;
        const auto photo = wavePhoto(c.photo.width(), c.photo.height(), zoom);
        const auto shots = shootLanding(Kind::Software, c.landing, photo);
        ASSERT_TRUE(shots) << "a preview was asked for";
        const QRect picture = photoPixels(shots->picture, shots->picture.rect());
        const QRect preview = photoPixels(shots->preview, shots->preview.rect());
        EXPECT_EQ(preview, picture) << "the preview covers the picture's pixels";
        if (c.landing.rotation == 0) {
            EXPECT_EQ(picture, coveredPixels(shots->truth.onPixels, QSizeF(c.photo) * shots->displayScale))
                << "the photo's pixels where zoom and pan put it";
        }
        // Near each edge: a scale off by a pixel across the photo moves one against the other.
        for (const bool right : {false, true}) {
            if (c.landing.rotation != 0) break;  // the waves run along the photo's axes
            SCOPED_TRACE(right ? "near the right edge" : "near the left edge");
            const int third = picture.width() / 3;
            const QRect area(right ? picture.right() - third : picture.left() + 4, picture.top() + 4, third - 4,
                             picture.height() - 8);
            const QPointF shift = waveShift(shots->picture, shots->preview, area);
            EXPECT_LE(std::abs(shift.x()), kLandingTolerance) << "across";
            EXPECT_LE(std::abs(shift.y()), kLandingTolerance) << "down";
            if (std::abs(zoom - shots->displayScale) < 1e-9) {
                const QPointF origin = waveOrigin(shots->preview, area, shots->truth.onPixels);
                EXPECT_NEAR(origin.x(), shots->truth.onPixels.x(), kLandingTolerance) << "the preview where it belongs";
                EXPECT_NEAR(origin.y(), shots->truth.onPixels.y(), kLandingTolerance) << "the preview where it belongs";
            }
        }
    }
}

// The engine cuts a reduced region from its corner and a region at full size
// from the whole pixel below it; a ramp photo shows where each of its pixels
// starts, and the canvas's expectation must say the same.
TEST_F(PreviewLandingTest, TheCanvasExpectsTheEnginesCutWhereTheEnginePutsIt) {
    constexpr int kWidth = 2000, kHeight = 1500;
    // Red is the column and green the row (from the bottom), in 1/10000s.
    auto ramp = std::make_shared<VXImage>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float* p = ramp->data() + (std::size_t(y) * kWidth + x) * 4;
            p[0] = 1, p[1] = float(x + 0.5) / 10000, p[2] = float(kHeight - y - 0.5) / 10000, p[3] = 0;
        }
    struct Case {
        const char* name;
        Rect region;
        Size fit;
    };
    const Case cases[] = {
        {"reduced to 0.35", {199.3, 150.7, 401 / 0.35, 301 / 0.35}, {401, 301}},
        {"reduced to 0.7, from whole pixels", {100, 80, 401 / 0.7, 301 / 0.7}, {401, 301}},
        {"at full size", {120.4, 99.6, 401, 301}, {401, 301}},
        {"magnified twice", {300.25, 200.75, 200.5, 150.5}, {401, 301}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = VXImageView::previewCutForRegion(c.region, c.fit);
        const auto preview = ramp->VXImageFromRectConstrainedToSizeHighQuality(c.region, c.fit, true);
        ASSERT_TRUE(preview);
        // The canvas's regions lie inside the photo; so do these.
        // A pixel well inside: its centre in the photo, from the expected cut.
        const std::size_t px = preview->imageWidth() / 2, py = preview->imageHeight() / 2;
        const double x = cut.origin.x + (double(px) + 0.5) / cut.scale;
        const double y = cut.origin.y + (double(preview->imageHeight() - py) - 0.5) / cut.scale;
        const float* p = preview->data() + (py * preview->imageWidth() + px) * 4;
        EXPECT_NEAR(p[1] * 10000, x, 0.02);
        EXPECT_NEAR(p[2] * 10000, y, 0.02);
    }
}

}  // namespace
}  // namespace vx::canvas::test
