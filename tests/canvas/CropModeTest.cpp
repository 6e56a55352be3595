// Crop mode of the canvas core: the crop frame's geometry and hit test, drags
// of the handles and of the picture, the minimum size, the description it
// reports, the placement of the turned original, and the recorded overlay.
#include "CanvasTestSupport.h"

#include "engine/VXCropDescription.h"

#include <cmath>
#include <numbers>

namespace vx::canvas::test {
namespace {

constexpr double kPi = std::numbers::pi;

class CropModeTest : public CanvasTest {
protected:
    // A canvas showing a W x H original with the crop `crop` (image pixels) in crop mode.
    std::unique_ptr<VXImageView> cropCanvas(Rect bounds, Size image, Rect crop, double rotation = 0,
                                            Size ratio = VXAspectRatioFreeform, int guides = 0) {
        auto view = makeCanvas(delegate, bounds, image);
        view->configureForOriginalImageSize(image);
        view->setCropDescription(description(image, crop, rotation, ratio, guides));
        view->setMode(1);
        return view;
    }
    static std::shared_ptr<VXCropDescription> description(Size image, Rect crop, double rotation = 0,
                                                          Size ratio = VXAspectRatioFreeform, int guides = 0) {
        auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(image));
        d->setCropRect(crop);
        d->setRotation(rotation);
        d->setAspectRatio(ratio);
        d->setGuidesType(guides);
        return d;
    }
    static Rect unrotated(const VXImageView& view) {
        Rect r;
        view.cropRect().getCGRect(&r, nullptr);
        return r;
    }
    // Hovers `from`, presses there and drags by `by` (view points, y up).
    static void drag(VXImageView& view, Point from, Point by) {
        view.mouseMoved(from);
        view.mouseDown({from});
        view.mouseDragged({{from.x + by.x, from.y + by.y}});
        view.mouseUp({{from.x + by.x, from.y + by.y}});
    }
    // Where each handle of the frame is grabbed.
    static Point handlePoint(const VXImageView& view, int side) {
        const Rect C = view.cropRectInViewCoordinates();
        const double x = side & 16 ? C.minX() : side & 4 ? C.maxX() : C.x() + C.width() / 2;
        const double y = side & 8 ? C.minY() : side & 2 ? C.maxY() : C.y() + C.height() / 2;
        return {x, y};
    }

    RecordingDelegate delegate;
};

TEST_F(CropModeTest, HitTestReachesThirtyPointsAlongTheLongerSide) {
    // 2000 x 1000 at f = 0.5: the whole-image frame is about 1000 x 500 points.
    auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {0, 0, 2000, 1000});
    const Rect C = view->cropRectInViewCoordinates();
    ASSERT_NEAR(C.width(), 999.5, 1e-3);
    const double midY = C.y() + C.height() / 2, midX = C.x() + C.width() / 2;
    struct Case {
        Point p;
        int side;
    } cases[] = {
        // The strips run from 29.97 points before an edge to 29.97 after the
        // edge less one point (the size-minus-one rule), and half that across
        // the shorter side.
        {{C.minX() - 29, midY}, 16},  {{C.minX() - 31, midY}, 0},   {{C.maxX() + 28, midY}, 4},
        {{C.maxX() + 29, midY}, 0},   {{midX, C.maxY() + 13}, 2},   {{midX, C.maxY() + 14}, 0},
        {{midX, C.minY() - 14}, 8},   {{midX, C.minY() - 15}, 0},   {{midX, midY}, 32},
        {{C.minX(), C.maxY()}, 18},   {{C.maxX(), C.maxY()}, 6},    {{C.maxX(), C.minY()}, 12},
        {{C.minX(), C.minY()}, 24},   {{C.minX() - 29, C.maxY() + 13}, 18},
        {{NAN, midY}, 0},             {{midX, INFINITY}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(view->sideForPoint(c.p), c.side) << c.p.x << ", " << c.p.y;
}

TEST_F(CropModeTest, HandleDragsResizeAboutTheOppositeSide) {
    // f = 0.5: one point of pointer movement is two image pixels, doubled
    // again because the frame stays centred.
    struct Case {
        int side;
        Point by;
        Rect expected;
    } cases[] = {
        {6, {10, 10}, {500, 250, 1040, 540}},    // upper right grows
        {24, {10, 10}, {540, 290, 960, 460}},    // lower left shrinks
        {2, {10, 0}, {500, 250, 1000, 500}},     // the top edge ignores sideways movement
        {2, {0, 10}, {500, 250, 1000, 540}},     // and grows upward
        {4, {-10, 30}, {500, 250, 960, 500}},    // the right edge only follows x
        {32, {10, 10}, {480, 230, 1000, 500}},   // inside: the picture moves with the pointer
        {24, {1000, 1000}, {1320, 570, 180, 180}},  // held at the minimum side, anchored upper right
    };
    for (const Case& c : cases) {
        auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {500, 250, 1000, 500});
        ASSERT_DOUBLE_EQ(view->originalLayerFitScale(), 0.5);
        ASSERT_EQ(view->minimumCropSize(), (Size{180, 180}));
        delegate.crops.clear();
        drag(*view, handlePoint(*view, c.side), c.by);
        ASSERT_EQ(view->cropActiveSide(), c.side);
        const Rect r = unrotated(*view);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-6) << c.side;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-6) << c.side;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-6) << c.side;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-6) << c.side;
        // One report per drag step, carrying the new crop; the modification ends saved.
        ASSERT_EQ(delegate.crops.size(), 1u);
        EXPECT_EQ(*delegate.crops.back(), *view->cropDescription());
        EXPECT_EQ(view->savedRelativeCropRect(), view->relativeCropRect());
        EXPECT_FALSE(view->isDragging());
    }
}

TEST_F(CropModeTest, EveryStepStartsFromTheCropSavedAtMouseDown) {
    auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {500, 250, 1000, 500});
    const Point p = handlePoint(*view, 6);
    view->mouseMoved(p);
    view->mouseDown({p});
    for (double step : {5.0, 10.0, 15.0}) view->mouseDragged({{p.x + step, p.y}});
    EXPECT_NEAR(unrotated(*view).width(), 1060, 1e-6) << "the whole movement, not the sum of steps";
    // The hovered side stays that of mouse-down while the button is held.
    view->mouseMoved(handlePoint(*view, 24));
    EXPECT_EQ(view->cropActiveSide(), 6);
    view->mouseUp({{p.x + 15, p.y}});
    EXPECT_EQ(delegate.crops.size(), 3u);
}

TEST_F(CropModeTest, DragFromNowhereReportsTheSavedCrop) {
    auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {500, 250, 1000, 500});
    const auto before = view->cropDescription();
    drag(*view, {5, 5}, {300, 300});
    EXPECT_EQ(view->cropActiveSide(), 0);
    ASSERT_EQ(delegate.crops.size(), 1u);
    EXPECT_EQ(*delegate.crops[0], *before);
}

// However far and in whichever direction a handle or the picture is dragged,
// a turned crop stays inside the original and keeps the minimum side.
TEST_F(CropModeTest, DragsNeverLeaveTheImageNorGoBelowTheMinimum) {
    const Size image{2000, 1000};
    const Point moves[] = {{400, 300}, {-400, -300}, {37, -500}, {-900, 900}, {900, 900}, {-1200, 0}, {0, 700}};
    for (double rotation : {0.0, 0.35, 2 * kPi - 0.6}) {
        for (Size ratio : {VXAspectRatioFreeform, Size{3, 2}}) {
            auto view = cropCanvas({0, 0, 1060, 760}, image, {700, 300, 600, 400}, rotation, ratio);
            const double m = view->minimumCropSize().width;
            for (int side : {2, 4, 8, 16, 32, 6, 12, 24, 18}) {
                for (Point by : moves) {
                    view->setCropDescription(description(image, {700, 300, 600, 400}, rotation, ratio));
                    drag(*view, handlePoint(*view, side), by);
                    const YGRect r = view->cropRect();
                    for (Point c : {r.a(), r.b(), r.c(), r.d()}) {
                        EXPECT_GE(c.x, -1e-6) << rotation << " side " << side << " by " << by.x << "," << by.y;
                        EXPECT_GE(c.y, -1e-6) << rotation << " side " << side << " by " << by.x << "," << by.y;
                        EXPECT_LE(c.x, image.width + 1e-6) << rotation << " side " << side;
                        EXPECT_LE(c.y, image.height + 1e-6) << rotation << " side " << side;
                    }
                    const Rect u = unrotated(*view);
                    // (a locked ratio holds its shorter side at the minimum)
                    EXPECT_GE(u.width(), m - 1e-5) << rotation << " side " << side << " by " << by.x << "," << by.y;
                    EXPECT_GE(u.height(), m - 1e-5) << rotation << " side " << side << " by " << by.x << "," << by.y;
                    EXPECT_NEAR(view->cropRotation(), rotation, 1e-9);
                }
            }
        }
    }
}

TEST_F(CropModeTest, ViewTooSmallForTheMarginsNeitherLaysOutNorDrags) {
    // f = min(-10 / 2000, -20 / 1000) < 0: a minimum side from it would be negative.
    auto view = cropCanvas({0, 0, 50, 40}, {2000, 1000}, {500, 250, 1000, 500});
    EXPECT_FALSE(view->hasCropLayout());
    EXPECT_GT(view->minimumCropSize().width, 0);
    const Rect before = view->relativeCropRect();
    for (Point p : {Point{25, 20}, Point{0, 0}, Point{49, 39}}) {
        EXPECT_EQ(view->sideForPoint(p), 0);
        drag(*view, p, {10, 10});
    }
    EXPECT_EQ(view->relativeCropRect(), before);
    EXPECT_TRUE(delegate.crops.empty());
    CanvasDrawing drawing;
    view->drawGrid(drawing);
    ASSERT_EQ(drawing.items().size(), 1u) << "only the dimming";
    // A canvas with no original at all behaves the same.
    VXImageView empty;
    empty.setBounds({0, 0, 800, 600});
    empty.setMode(1);
    EXPECT_FALSE(empty.hasCropLayout());
    empty.mouseDown({{400, 300}});
    empty.mouseDragged({{420, 300}});
    empty.mouseUp({{420, 300}});
}

TEST_F(CropModeTest, DescriptionFloorsTheOriginAndRoundsTheSize) {
    auto view = makeCanvas(delegate, {0, 0, 1060, 760}, {6000, 4000});
    view->configureForOriginalImageSize({6000, 4000});
    const Rect quarter = VXImageView::multiplyRectRelative({0.25, 0.25, 0.5, 0.5}, {0, 0, 6000, 4000});
    view->setCropDescription(description({6000, 4000}, quarter, 0, VXAspectRatioOriginal, 1));
    auto d = view->cropDescription();
    EXPECT_EQ(d->cropRect(), (Rect{1499, 999, 3000, 2000}));
    EXPECT_EQ(d->aspectRatio(), VXAspectRatioOriginal);
    EXPECT_EQ(d->imageSize(), (Size{6000, 4000}));
    EXPECT_EQ(d->rotation(), 0);
    EXPECT_EQ(d->guidesType(), 1);
    // A whole-image crop survives the round trip as an identity.
    view->setCropDescription(description({6000, 4000}, {0, 0, 6000, 4000}));
    EXPECT_TRUE(view->cropDescription()->isIdentity());
    EXPECT_EQ(view->cropDescription()->cropRect(), (Rect{0, 0, 6000, 4000}));
    // Outside crop mode the new crop is the saved one too; inside, only the current.
    EXPECT_EQ(view->savedRelativeCropRect(), view->relativeCropRect());
    view->setMode(1);
    view->setCropDescription(description({6000, 4000}, quarter));
    EXPECT_NE(view->savedRelativeCropRect(), view->relativeCropRect());
    view->setCropDescription(nullptr);
    EXPECT_EQ(view->cropDescription()->cropRect(), (Rect{1499, 999, 3000, 2000}));
}

TEST_F(CropModeTest, MinimumCropSizeIsNinetyPointsOrTheShorterSide) {
    struct Case {
        Size image;
        double side;
    } cases[] = {{{60, 40}, 3}, {{4000, 3000}, 386}, {{2000, 1000}, 180}};
    for (const Case& c : cases) {
        auto view = makeCanvas(delegate, {0, 0, 1060, 760}, c.image);
        view->configureForOriginalImageSize(c.image);
        EXPECT_EQ(view->minimumCropSize(), (Size{c.side, c.side})) << c.image.width;
    }
}

TEST_F(CropModeTest, EnteringShowsTheTurnedOriginalUnderAnUprightFrame) {
    auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {500, 250, 1000, 500}, 0.3);
    EXPECT_FALSE(view->navigationEnabled());
    EXPECT_TRUE(view->cropLayer()->isInTree());
    EXPECT_EQ(view->cropLayer()->frame(), view->bounds());
    EXPECT_FALSE(view->originalImageLayer()->isHidden());
    EXPECT_TRUE(view->croppedImageLayer()->isHidden());
    // The crop's corners, carried through the original layer, land on the frame's corners.
    const YGRect r = view->cropRect();
    const Rect C = view->cropRectInViewCoordinates();
    const std::pair<Point, Point> corners[] = {{r.a(), {C.minX(), C.minY()}},
                                               {r.b(), {C.minX(), C.maxY()}},
                                               {r.c(), {C.maxX(), C.maxY()}},
                                               {r.d(), {C.maxX(), C.minY()}}};
    for (const auto& [image, frame] : corners) {
        const Point p = view->originalImageLayer()->convertPointToLayer(image, view->rootLayer().get());
        EXPECT_NEAR(p.x, frame.x, 1.0);
        EXPECT_NEAR(p.y, frame.y, 1.0);
    }
    view->setMode(0);
    EXPECT_TRUE(view->navigationEnabled());
    EXPECT_FALSE(view->cropLayer()->isInTree());
    EXPECT_TRUE(view->originalImageLayer()->isHidden());
    EXPECT_FALSE(view->croppedImageLayer()->isHidden());
    EXPECT_TRUE(view->isFit());
}

// The crop layer: 75 % dimming with the frame cleared, the frame, the
// guides and eight handles; the hovered handle is orange and lights the frame.
TEST_F(CropModeTest, OverlayDrawsGuidesHandlesAndDimming) {
    struct Case {
        int guides;
        double a, b;
    } cases[] = {{0, 1.0 / 3, 2.0 / 3}, {1, 0.375, 0.625}, {7, 1.0 / 3, 2.0 / 3}};
    for (const Case& c : cases) {
        auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {500, 250, 1000, 500}, 0, VXAspectRatioFreeform,
                               c.guides);
        CanvasDrawing g;
        view->drawGrid(g);
        const auto& items = g.items();
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[0].kind, CanvasDrawing::Kind::FillRect);
        EXPECT_EQ(items[0].fill, (CanvasColor{0, 0, 0, 0.75}));
        EXPECT_EQ(items[0].rect, view->bounds());
        EXPECT_EQ(items[1].kind, CanvasDrawing::Kind::ClearRect);
        EXPECT_EQ(items[1].rect, view->cropRectInViewCoordinates());
        const Rect C = view->cropRectInViewCoordinates();
        const double x0 = std::round(C.minX()), x1 = std::round(C.maxX());
        std::vector<double> guideXs;
        int handles = 0;
        for (const auto& item : items) {
            // The light guides are the frame colour at 75 %.
            if (item.kind == CanvasDrawing::Kind::Line && item.stroke.a == 0.75 && item.from.x == item.to.x)
                guideXs.push_back(item.from.x);
            if (item.kind == CanvasDrawing::Kind::Polygon) {
                ++handles;
                EXPECT_EQ(item.fill, (CanvasColor{0.5, 0.5, 0.5, 1})) << "no handle is hovered";
            }
        }
        ASSERT_EQ(guideXs.size(), 2u);
        EXPECT_DOUBLE_EQ(guideXs[0], x0 + (x1 - x0) * c.a) << c.guides;
        EXPECT_DOUBLE_EQ(guideXs[1], x0 + (x1 - x0) * c.b) << c.guides;
        EXPECT_EQ(handles, 8);
    }

    auto view = cropCanvas({0, 0, 1060, 760}, {2000, 1000}, {500, 250, 1000, 500});
    auto frameColour = [&] {
        CanvasDrawing g;
        view->drawGrid(g);
        return g.items()[2].stroke;
    };
    EXPECT_EQ(frameColour(), (CanvasColor{2.0 / 3, 2.0 / 3, 2.0 / 3, 1}));
    view->mouseMoved(handlePoint(*view, 18));
    ASSERT_EQ(view->cropActiveSide(), 18);
    EXPECT_EQ(frameColour(), (CanvasColor{1, 1, 1, 1}));
    CanvasDrawing g;
    view->drawGrid(g);
    const Rect C = view->cropRectInViewCoordinates();
    int orange = 0;
    for (const auto& item : g.items())
        if (item.kind == CanvasDrawing::Kind::Polygon && item.fill == CanvasColor{1, 0.5, 0, 1}) {
            ++orange;
            // The upper-left handle: it reaches above the frame's top and left of its left edge.
            EXPECT_EQ(item.points[3], (Point{std::round(C.minX()) - 4, std::round(C.maxY()) + 5}));
        }
    EXPECT_EQ(orange, 1);
    view->mouseExited();
    EXPECT_EQ(view->cropActiveSide(), 0);
}

}  // namespace
}  // namespace vx::canvas::test
