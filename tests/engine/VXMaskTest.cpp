/*
 * Drives a mask through strokes, whole-mask changes and archiving, and compares its byte planes
 * with values worked out by hand. Brush events run on the image-processing queue, so a test drains
 * that queue before it reads a plane, and runs the main queue before it counts posts or undoes. A
 * stroke first builds up in the session plane; closing the grouping moves it to the committed
 * plane and empties the session. The archive tests forge archives under the mask's class name to
 * reach decode paths that a real mask would not produce. Relative points have y = 0 at the bottom,
 * while plane rows count from the top.
 */
#include "VXMaskTestSupport.h"

#include "engine/VXImage.h"
#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using Mask = MaskFixture;

TEST_F(Mask, CreationDefaultsAndCopy) {
    try {
        VXMask::init();
        // FAIL returns from the test body, so the checks below run only once init has thrown. An
        // exception of another type is not caught here and fails the test as well.
        FAIL() << "init must throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Use initWithSize: method.");
    }
    EXPECT_EQ(VXMask::initWithSize({0, 0}), nullptr);
    // NAN needs its own case because every ordered comparison with it is false: a check such as
    // width <= 0 would let it through.
    EXPECT_EQ(VXMask::initWithSize({NAN, 10}), nullptr);
    EXPECT_EQ(VXMask::initWithSize({-5, 10}), nullptr);

    auto mask = makeMask(30, 20);
    EXPECT_EQ(mask->size(), (vx::Size{30, 20}));
    EXPECT_EQ(mask->brushRadius(), 125);
    EXPECT_EQ(mask->opacity(), 1);
    EXPECT_EQ(mask->softness(), 0.5);
    // Joined with ||, so a failure says that some flag is on but not which one.
    EXPECT_FALSE(mask->firstLayerMode() || mask->eraseMode() || mask->smartMode() || mask->isDrawing() ||
                 mask->penAdjustOpacity() || mask->penAdjustRadius());
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(600, 0));

    // A copy takes the planes and first-layer mode, not the brush settings.
    mask->setFirstLayerMode(true);
    // Both settings are moved off their defaults first; otherwise a copy that took them over would
    // look the same as one that did not.
    mask->setOpacity(0.25);
    mask->setEraseMode(true);
    auto copy = mask->copy();
    EXPECT_TRUE(copy->firstLayerMode());
    EXPECT_EQ(copy->opacity(), 1);
    EXPECT_FALSE(copy->eraseMode());
    EXPECT_EQ(committed(*copy), std::vector<std::uint8_t>(600, 255));
    EXPECT_EQ(plane(copy->nonGradientData(), *copy), std::vector<std::uint8_t>(600, 255));
}

// 1024 × 1024 at brush scale 1: R = 125, inner radius 62.5, outer 187.5,
// stamp side 376 with its centre at index 188, spacing 56.
TEST_F(Mask, OneStampHasTheFalloffOfTheTable) {
    auto mask = makeMask(1024, 1024);
    // The grouping stays open during the checks, since the session plane can be compared with the
    // falloff only before endGrouping empties it.
    mask->beginGrouping();
    mask->updateAtRelativePointBrushScalePressure({0.5, 0.5}, 1, 1);
    drainQueue();
    EXPECT_EQ(mask->stampCount(), 1u);
    EXPECT_TRUE(mask->isDrawing());
    // x0 = trunc(512 − 187.5) = 324, y0 = trunc(1024 − 512 − 187.5) = 324.
    EXPECT_EQ(mask->changeRect(), (VXMaskRect{324, 324, 700, 700}));

    // Along the centre row the session plane holds table[trunc(d / 187.5 × 255)].
    const struct {
        // Signed distance in pixels from column 512, the stamp's centre (324 + 188). For d = 80,
        // 80 / 187.5 × 255 = 108.8, so table entry 108 is read, which holds 223. The negative
        // distances check that the left side mirrors the right.
        int d;
        std::uint8_t value;
    } falloff[] = {{0, 255}, {62, 255}, {63, 255}, {64, 254}, {80, 223}, {100, 136},
                   {125, 41}, {150, 7},   {186, 0},  {187, 0},  {-62, 255}, {-100, 136}};
    for (auto f : falloff)
        EXPECT_EQ(at(mask->sessionData(), *mask, std::size_t(512 + f.d), 512), f.value) << "d = " << f.d;
    // During a stroke this plane already shows the stroke over the committed bytes. Those are
    // still 0 here, so it equals the session plane.
    EXPECT_EQ(plane(mask->nonGradientData(), *mask), plane(mask->sessionData(), *mask));
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(1024 * 1024, 0));

    // Draining the image-processing queue does not deliver the posts; the main queue has to run
    // before they can be counted.
    vx::MainQueue::runUntilIdle();
    auto seen = postsOf(*mask);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].userInfo.find("rect"));
    // The post carries origin and size, while changeRect holds minimum and exclusive maximum
    // corners: 700 − 324 = 376.
    EXPECT_EQ(*seen[0].userInfo.find("rect")->string(), "{{324, 324}, {376, 376}}");

    mask->endGrouping();
    EXPECT_FALSE(mask->isDrawing());
    // Column 612 is d = 100, so the committed byte is the 136 of the falloff table: on an empty
    // mask the stroke arrives unchanged.
    EXPECT_EQ(at(mask->committedData(), *mask, 612, 512), 136);
    EXPECT_EQ(plane(mask->sessionData(), *mask), std::vector<std::uint8_t>(1024 * 1024, 0));
}

TEST_F(Mask, StampsAreSpacedByThirtyPercentOfTheOuterRadius) {
    // 0.3 × 187.5 = 56.25 gives the spacing of 56. A shorter move lays nothing; from there on the
    // count is the distance over 56 rounded up, so 57 gives 2, 112 gives 2, 113 gives 3 and 300
    // (5.36 spacings) gives 6.
    const struct {
        int offset;         // pixels to the right of the first point
        unsigned stamps;    // laid by the second event
    } cases[] = {{0, 0}, {55, 0}, {56, 1}, {57, 2}, {112, 2}, {113, 3}, {300, 6}};
    for (auto c : cases) {
        // A fresh mask for each case, because the stamp count and the collected posts would
        // otherwise carry over.
        auto mask = makeMask(1024, 1024);
        mask->beginGrouping();
        mask->updateAtRelativePointBrushScalePressure({256.0 / 1024, 0.5}, 1, 1);
        // Dividing whole pixels by 1024 is exact in binary, so the cases right at the spacing, 55,
        // 56 and 57, are not blurred by rounding.
        mask->updateAtRelativePointBrushScalePressure({(256.0 + c.offset) / 1024, 0.5}, 1, 1);
        drainQueue();
        vx::MainQueue::runUntilIdle();
        EXPECT_EQ(mask->stampCount(), 1 + c.stamps) << "offset " << c.offset;
        // An event that lays no stamp posts nothing, so the single post then belongs to the first
        // event.
        EXPECT_EQ(postsOf(*mask).size(), c.stamps ? 2u : 1u) << "offset " << c.offset;
        // The last stamp lies at the current point: x1 = trunc(256 + offset − 187.5) + 376.
        if (c.stamps) {
            // For offset 56: 256 + 56 − 187.5 = 124.5, truncated to 124, plus the side of 376
            // gives 500.
            EXPECT_EQ(mask->changeRect().maxX, std::int32_t(256 + c.offset - 187.5) + 376);
        }
        mask->endGrouping();
    }

    // A short move keeps measuring from the last stamped point.
    auto mask = makeMask(1024, 1024);
    mask->beginGrouping();
    // The move to 286 covers 30 pixels and lays nothing. Measured from 286 the next move would be
    // 30 pixels again and lay nothing either, so a slow stroke would leave gaps.
    for (int x : {256, 286, 316}) mask->updateAtRelativePointBrushScalePressure({x / 1024.0, 0.5}, 1, 1);
    drainQueue();
    EXPECT_EQ(mask->stampCount(), 3u);  // 316 − 256 = 60: two more stamps
    mask->endGrouping();

    // A point exactly at (0, 0) counts as the start for the next event.
    auto corner = makeMask(1024, 1024);
    corner->beginGrouping();
    corner->updateAtRelativePointBrushScalePressure({0, 0}, 1, 1);
    // One pixel is far below the spacing of 56, so the second stamp can only come from this event
    // being taken as the start of a stroke.
    corner->updateAtRelativePointBrushScalePressure({1.0 / 1024, 0}, 1, 1);
    drainQueue();
    EXPECT_EQ(corner->stampCount(), 2u);
    corner->endGrouping();

    // A brush scale that is not a positive number is ignored.
    corner->beginGrouping();
    corner->updateAtRelativePointBrushScalePressure({0.5, 0.5}, 0, 1);
    corner->updateAtRelativePointBrushScalePressure({0.5, 0.5}, NAN, 1);
    drainQueue();
    // The count runs on across groupings: it still holds the 2 stamps of the stroke above.
    EXPECT_EQ(corner->stampCount(), 2u);
    corner->endGrouping();
}

TEST_F(Mask, SoftnessAndOpacityShapeTheStamp) {
    // Softness 0: a hard disc of 255 inside R. The stamp (side 251) has its
    // centre at index trunc(R + 1) = 126, which lies over pixel 387 + 126.
    auto hard = makeMask(1024, 1024);
    hard->setSoftness(0);
    stroke(*hard, {{0.5, 0.5}});
    // The disc ends between distance 124 and 125. Right and upward are both probed, so a shift
    // along either axis shows.
    EXPECT_EQ(at(hard->committedData(), *hard, 513 + 124, 513), 255);
    EXPECT_EQ(at(hard->committedData(), *hard, 513 + 125, 513), 0);
    EXPECT_EQ(at(hard->committedData(), *hard, 513, 513 - 124), 255);
    EXPECT_EQ(at(hard->committedData(), *hard, 513, 513 - 125), 0);

    // Softness 1: no plateau, outer radius 2R (side 501).
    auto soft = makeMask(1024, 1024);
    soft->setSoftness(1);
    soft->beginGrouping();
    soft->updateAtRelativePointBrushScalePressure({0.5, 0.5}, 1, 1);
    drainQueue();
    // The side is twice the outer radius plus one: 2 × 250 + 1 = 501, just as 2 × 187.5 + 1 = 376
    // at softness 0.5.
    EXPECT_EQ(soft->changeRect().maxX - soft->changeRect().minX, 501);
    EXPECT_EQ(at(soft->sessionData(), *soft, 513, 513), 255);
    // One pixel off the centre has already dropped below 255, which shows that the plateau is
    // gone.
    EXPECT_EQ(at(soft->sessionData(), *soft, 514, 513), 254);
    soft->endGrouping();

    // Opacity 0.5: painting over and over never passes trunc(0.5 × 255).
    auto half = makeMask(1024, 1024);
    half->setOpacity(0.5);
    half->beginGrouping();
    // The points alternate because an event at the same place would lay no stamp. 0.3 and 0.7 lie
    // about 410 pixels apart, so each move stamps the whole way and the stamps pile up.
    for (int i = 0; i < 6; ++i)
        for (double x : {0.3, 0.7}) half->updateAtRelativePointBrushScalePressure({x, 0.5}, 1, 1);
    drainQueue();
    const auto session = plane(half->sessionData(), *half);
    // 0.5 × 255 = 127.5, truncated to 127. Comparing the maximum for equality checks both that the
    // cap is reached and that it is not passed.
    EXPECT_EQ(*std::max_element(session.begin(), session.end()), 127);
    half->endGrouping();

    // Opacity 0 changes nothing.
    auto none = makeMask(256, 256);
    none->setOpacity(0);
    stroke(*none, {{0.5, 0.5}, {0.9, 0.5}});
    EXPECT_EQ(committed(*none), std::vector<std::uint8_t>(256 * 256, 0));
}

TEST_F(Mask, PaintingOverFullCoverageKeepsItFull) {
    auto mask = makeMask(300, 300);
    // Sets the bytes directly as undo data, so the full coverage does not depend on the brush
    // being tested.
    write(*mask, {0, 0, 300, 300}, 255);
    stroke(*mask, {{0.5, 0.5}});
    // Coverage has to saturate: 255 + 255 in plain byte arithmetic would wrap to 254 and dent the
    // full mask under the brush.
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(300 * 300, 255));

    // Erasing takes the stamp away from it.
    mask->setEraseMode(true);
    stroke(*mask, {{0.5, 0.5}});
    EXPECT_EQ(at(mask->committedData(), *mask, 150, 150), 0);
    // The corner lies outside the stamp and keeps its value, so erasing is limited to what the
    // brush covers.
    EXPECT_EQ(at(mask->committedData(), *mask, 0, 0), 255);
}

TEST_F(Mask, StampOverTheLeftAndTopEdgesKeepsItsShape) {
    auto centred = makeMask(1024, 1024);
    auto edge = makeMask(1024, 1024);
    centred->beginGrouping();
    edge->beginGrouping();
    centred->updateAtRelativePointBrushScalePressure({512.0 / 1024, 512.0 / 1024}, 1, 1);
    // x0 = trunc(10 − 187.5) = −177, y0 = trunc(1024 − 1013 − 187.5) = −176.
    edge->updateAtRelativePointBrushScalePressure({10.0 / 1024, 1013.0 / 1024}, 1, 1);
    drainQueue();
    // The rectangle is clipped to the mask at 0, while its far sides follow from the unclipped
    // origin: −177 + 376 = 199 and −176 + 376 = 200.
    EXPECT_EQ(edge->changeRect(), (VXMaskRect{0, 0, 199, 200}));
    // Stamp column 177 lies over column 0: centred at 324 + 177; rows alike.
    for (std::size_t y = 0; y < 200; y += 7)
        for (std::size_t x = 0; x < 199; x += 5)
            ASSERT_EQ(at(edge->sessionData(), *edge, x, y),
                      at(centred->sessionData(), *centred, 324 + 177 + x, 324 + 176 + y))
                << x << ", " << y;
    centred->endGrouping();
    edge->endGrouping();
}

TEST_F(Mask, FirstLayerModeStrokesAndUndo) {
    auto mask = makeMask(512, 512);
    mask->setFirstLayerMode(true);
    endTurn();
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(512 * 512, 255));
    // Switching the mode fills the plane and posts one change, but it is not an undoable action.
    EXPECT_EQ(postsOf(*mask).size(), 1u);
    EXPECT_FALSE(undo.canUndo());

    // Painting empties it first: only the stroke remains.
    stroke(*mask, {{0.5, 0.5}});
    EXPECT_FALSE(mask->firstLayerMode());
    EXPECT_EQ(at(mask->committedData(), *mask, 256, 256), 255);
    EXPECT_EQ(at(mask->committedData(), *mask, 0, 0), 0);
    const auto painted = committed(*mask);

    undo.undo();
    // The undo step has to bring back the mode together with the bytes; a plane of 255 without the
    // mode would make the next stroke paint over a full mask instead of an emptied one.
    EXPECT_TRUE(mask->firstLayerMode());
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(512 * 512, 255));
    // Closes the turn in which the undo ran before the redo begins.
    endTurn();
    undo.redo();
    EXPECT_EQ(committed(*mask), painted);
    EXPECT_FALSE(mask->firstLayerMode());

    // Erasing on a first-layer mask removes from the full mask.
    auto full = makeMask(512, 512);
    full->setFirstLayerMode(true);
    full->setEraseMode(true);
    stroke(*full, {{0.5, 0.5}});
    EXPECT_EQ(at(full->committedData(), *full, 256, 256), 0);
    EXPECT_EQ(at(full->committedData(), *full, 0, 0), 255);
}

TEST_F(Mask, WholeMaskOperationsUndoAndRedo) {
    const struct {
        const char* name;
        bool startFirstLayer;
        std::function<void(VXMask&)> change;
    } cases[] = {
        {"stroke", false, [this](VXMask& m) { stroke(m, {{0.2, 0.8}, {0.6, 0.7}}); }},
        {"clear", false, [](VXMask& m) { m.clear(); }},
        {"clear first layer", true, [](VXMask& m) { m.clear(); }},
        {"invert", false, [](VXMask& m) { m.invert(); }},
        {"invert first layer", true, [](VXMask& m) { m.invert(); }},
        {"fill", false, [](VXMask& m) { m.fillMask(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the steps of the previous case, whose mask is gone by now.
        undo.removeAllActions();
        auto mask = makeMask(97, 61);
        mask->setBrushRadius(10);
        if (c.startFirstLayer) {
            mask->setFirstLayerMode(true);
        } else {
            // Paint reaching the last row and column.
            stroke(*mask, {{1.0, 0.0}, {0.5, 0.3}});
            // Guards the setup: without paint in the last column and row, the undo checks below
            // could not notice a rectangle that stops one short.
            ASSERT_NE(at(mask->committedData(), *mask, 96, 60), 0);
            // Removes the setup stroke from the history, so the first undo below reverts the
            // change under test.
            undo.removeAllActions();
        }
        const auto before = committed(*mask);
        c.change(*mask);
        endTurn();
        const auto after = committed(*mask);
        // If the change did nothing, the undo and redo comparisons would pass without proving
        // anything.
        ASSERT_NE(before, after);
        EXPECT_EQ(plane(mask->nonGradientData(), *mask), after);

        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_EQ(committed(*mask), before);
        EXPECT_EQ(plane(mask->nonGradientData(), *mask), before);
        EXPECT_EQ(mask->firstLayerMode(), c.startFirstLayer);
        endTurn();
        undo.redo();
        EXPECT_EQ(committed(*mask), after);
        endTurn();
        // A second undo after the redo shows that the redo registered a way back of its own.
        undo.undo();
        EXPECT_EQ(committed(*mask), before);
    }

    // Inverting a first-layer mask empties it; inverting twice restores every byte.
    auto mask = makeMask(40, 30);
    mask->setFirstLayerMode(true);
    mask->invert();
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(1200, 0));
    stroke(*mask, {{0.3, 0.3}});
    const auto painted = committed(*mask);
    mask->invert();
    mask->invert();
    EXPECT_EQ(committed(*mask), painted);
}

TEST_F(Mask, ClearRecordsTheBoundingBoxOfThePaint) {
    auto mask = makeMask(37, 45);  // a width that is not a multiple of 8
    for (VXMaskRect r : {VXMaskRect{3, 5, 4, 6}, VXMaskRect{36, 44, 37, 45}, VXMaskRect{9, 20, 17, 21}})
        write(*mask, r, 9);
    // The least corner (3, 5) comes from the first block and the greatest (37, 45) from the single
    // pixel in the last column and row. That column, 36, lies past the last full group of eight
    // (columns 24 to 31), so a search that skipped the remainder would miss it.
    mask->findMinMaxRect();
    EXPECT_EQ(mask->changeRect(), (VXMaskRect{3, 5, 37, 45}));

    const auto painted = committed(*mask);
    endTurn();
    undo.removeAllActions();
    mask->clear();
    endTurn();
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(37 * 45, 0));
    undo.undo();
    // The rectangle recorded by clear has to span all three blocks, or some paint would not come
    // back.
    EXPECT_EQ(committed(*mask), painted);

    // An empty mask gives an empty rectangle; clearing it still makes an undo step.
    auto empty = makeMask(16, 16);
    empty->findMinMaxRect();
    EXPECT_TRUE(empty->changeRect().isEmpty());
    undo.removeAllActions();
    empty->clear();
    endTurn();
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(committed(*empty), std::vector<std::uint8_t>(256, 0));
}

TEST_F(Mask, UndoDataThatDoesNotFitIsNotWritten) {
    auto mask = makeMask(10, 10);
    // Five bytes for a 3 × 3 rectangle that needs nine: copying by the rectangle would read past
    // the data.
    mask->setUndoData(std::make_shared<const vx::Bytes>(5, 200), {0, 0, 3, 3});
    // Here the length fits the rectangle, but the rectangle reaches column and row 11 of a 10 × 10
    // mask, so writing it would leave the plane.
    mask->setUndoData(std::make_shared<const vx::Bytes>(9, 200), {8, 8, 11, 11});
    mask->setUndoData(nullptr, {0, 0, 2, 2});
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(100, 0));
    // A rectangle that ends exactly at the mask's edge is still accepted, because the maximum
    // corner is exclusive.
    write(*mask, {8, 8, 10, 10}, 200);
    EXPECT_EQ(at(mask->committedData(), *mask, 9, 9), 200);
}

TEST_F(Mask, SmartBrushPaintsOnlyTheCentreHue) {
    auto mask = makeMask(64, 64);
    auto photo = std::make_shared<VXImage>(64, 64);
    float* px = photo->data();
    for (std::size_t y = 0; y < 64; ++y)
        for (std::size_t x = 0; x < 64; ++x) {
            // Four floats per pixel. Index 1 carries red and index 3 blue, and index 0 is 1
            // everywhere.
            float* p = px + (y * 64 + x) * 4;
            p[0] = 1;
            (x < 32 ? p[1] : p[3]) = 1;  // red left, blue right
        }
    mask->setSmartMode(true);
    // With a hard brush, the bytes up to the colour border are plain 255 or 0, with no falloff
    // mixed in.
    mask->setSoftness(0);
    mask->setBrushRadius(40);

    // Without the photograph nothing is painted (and nothing is read).
    stroke(*mask, {{0.25, 0.5}});
    EXPECT_EQ(committed(*mask), std::vector<std::uint8_t>(64 * 64, 0));

    mask->setOriginalImage(photo);
    stroke(*mask, {{0.25, 0.5}});
    EXPECT_EQ(at(mask->committedData(), *mask, 16, 32), 255);
    EXPECT_EQ(at(mask->committedData(), *mask, 31, 32), 255);
    EXPECT_EQ(at(mask->committedData(), *mask, 32, 32), 0);
    // Column 40 is 24 pixels from the brush point at column 16, less than the radius of 40, so its
    // hue and not its distance keeps it at 0.
    EXPECT_EQ(at(mask->committedData(), *mask, 40, 32), 0);
}

// ---- Archive ----

// Writes whatever a test asks under the mask's class name.
class ForgedMask : public vx::Coding {
public:
    // Called while encoding, so a test chooses keys, types and sizes freely, including
    // combinations that contradict each other.
    std::function<void(vx::KeyedArchiver&)> body;
    // The archive records this name, and decoding looks it up in the registry, so the forged
    // fields reach the decoder of the real VXMask.
    std::string className() const override { return "VXMask"; }
    void encodeWithCoder(vx::KeyedArchiver& c) const override { body(c); }
};

class MaskArchive : public MaskFixture {
protected:
    void SetUp() override {
        // The base set-up comes first: it installs the undo manager and the observer that strokes
        // in these tests rely on.
        MaskFixture::SetUp();
        VXMask::registerArchiveClasses(registry);
    }
    vx::Result<std::shared_ptr<VXMask>> decode(const vx::Bytes& bytes) {
        return vx::KeyedUnarchiver::unarchiveObjectOfClass<VXMask>(bytes, registry);
    }
    vx::Result<std::shared_ptr<VXMask>> decodeForged(std::function<void(vx::KeyedArchiver&)> body) {
        ForgedMask forged;
        forged.body = std::move(body);
        auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(&forged);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(bytes);
        return decode(*bytes);
    }
    vx::ClassRegistry registry;
};

TEST_F(MaskArchive, RoundTripsThePaintedPlane) {
    auto mask = makeMask(70, 50);
    stroke(*mask, {{0.2, 0.2}, {0.8, 0.9}});
    auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(mask.get());
    ASSERT_TRUE(bytes);
    auto back = decode(*bytes);
    ASSERT_TRUE(back) << back.error().toString();
    EXPECT_EQ((*back)->size(), (vx::Size{70, 50}));
    EXPECT_FALSE((*back)->firstLayerMode());
    EXPECT_EQ(committed(**back), committed(*mask));
    EXPECT_EQ(plane((*back)->nonGradientData(), **back), committed(*mask));
}

TEST_F(MaskArchive, FirstLayerMaskHasNoDataAndDecodesFull) {
    auto mask = makeMask(40, 30);
    mask->setFirstLayerMode(true);
    // Takes the archive as a value tree instead of bytes, so the stored keys can be inspected.
    auto value = [&] {
        vx::KeyedArchiver archiver;
        archiver.encodeRootObject(mask.get());
        return archiver.archiveValue();
    }();
    ASSERT_TRUE(value);
    const auto& objects = *value->dictionary()->find("$objects")->array();
    // Entry 0 of a keyed archive's object list is the null placeholder; the root object follows at
    // 1.
    const vx::Dictionary& fields = *objects.at(1).dictionary();
    EXPECT_FALSE(fields.contains("_data"));
    EXPECT_EQ(*fields.find("_size")->string(), "{40, 30}");

    auto back = decode(*vx::KeyedArchiver::archivedDataWithRootObject(mask.get()));
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)->firstLayerMode());
    // All 1200 bytes are rebuilt from the mode and the size alone.
    EXPECT_EQ(committed(**back), std::vector<std::uint8_t>(1200, 255));
}

TEST_F(MaskArchive, RefusesDataThatDoesNotMatchTheSize) {
    // 40 × 30 needs exactly 1200 bytes, so one too few and one too many are both tried. The empty
    // size comes with 0 bytes, which would match its area: the size itself must be refused. The
    // huge size asks for 10^12 pixels with 16 bytes of data, and an infinite width cannot be
    // converted to an integer at all.
    const struct {
        const char* name;
        vx::Size size;
        std::size_t bytes;
        bool withData;
    } bad[] = {
        {"short data", {40, 30}, 1199, true},
        {"long data", {40, 30}, 1201, true},
        {"no data", {40, 30}, 0, false},
        {"empty size", {0, 0}, 0, true},
        {"negative size", {-40, 30}, 1200, true},
        {"huge size", {1e6, 1e6}, 16, true},
        {"infinite size", {INFINITY, 3}, 16, true},
    };
    for (const auto& c : bad) {
        auto result = decodeForged([&](vx::KeyedArchiver& a) {
            // First-layer mode is off, since a mask in that mode needs no data and the missing
            // data would not count as an error.
            a.encodeBool(false, "_firstLayerMode");
            a.encodeSize(c.size, "_size");
            if (c.withData) a.encodeData(vx::Bytes(c.bytes, 7), "_data");
        });
        EXPECT_FALSE(result) << c.name;
    }
    // Data of the wrong type is refused too.
    EXPECT_FALSE(decodeForged([](vx::KeyedArchiver& a) {
        a.encodeSize({4, 4}, "_size");
        // The text is 16 characters long, just what 4 × 4 needs, so the type alone is wrong.
        a.encodeString("sixteen bytes!!!", "_data");
    }));
    // The well-formed archive decodes.
    auto good = decodeForged([](vx::KeyedArchiver& a) {
        a.encodeSize({4, 4}, "_size");
        a.encodeData(vx::Bytes(16, 7), "_data");
    });
    ASSERT_TRUE(good);
    EXPECT_EQ(committed(**good), std::vector<std::uint8_t>(16, 7));
}

// A first-layer mask on its own is a few hundred bytes whatever size it
// declares: one larger than any photograph this computer can open makes no
// planes (16384 x 16384 would be 805 MB of them) and says why.
TEST_F(MaskArchive, AMaskLargerThanTheMemoryTakesIsRefusedBeforeItsPlanesAreMade) {
    constexpr std::uint64_t MB = std::uint64_t(1) << 20;
    // Fixes the memory figure so the result does not depend on the machine. The planes' 805 MB
    // would fit into 4096 MB, so the limit is stricter than room for the planes alone.
    vx::MemoryBudget::setAvailableBytes(4096 * MB);
    ForgedMask forged;
    forged.body = [](vx::KeyedArchiver& a) {
        a.encodeBool(true, "_firstLayerMode");
        a.encodeSize({16384, 16384}, "_size");
    };
    auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(&forged);
    ASSERT_TRUE(bytes);
    EXPECT_LT(bytes->size(), 1000u);
    // Returns the figure in kB from the first status line that starts with the key; stoull skips
    // the blanks before it and stops at the unit. Without such a line the result is 0.
    auto statusKB = [](const char* key) -> std::uint64_t {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
        return 0;
    };
    // On Linux, writing 5 resets the peak resident size (VmHWM) to the current one. The temporary
    // stream closes at the end of the statement, so the reset has happened before the next read.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const std::uint64_t before = statusKB("VmRSS:");
    auto result = decode(*bytes);
    // std::min keeps the unsigned subtraction from wrapping when the peak reads lower than the
    // earlier figure. The shift by 10 turns kB into bytes.
    const std::uint64_t peakGrowth = (statusKB("VmHWM:") - std::min(before, statusKB("VmHWM:"))) << 10;
    // Lifted before the ASSERT below, which would return on failure and leave the setting to later
    // tests.
    vx::MemoryBudget::setAvailableBytes(std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), vx::kErrorTooLarge);
    // rfind with position 0 matches only at the start, so this compares the prefix and leaves open
    // what follows the bracket.
    EXPECT_EQ(result.error().localizedDescription().rfind(
                  "a mask of 16384 x 16384 pixels is too large for this computer's memory (", 0),
              0u)
        << result.error().localizedDescription();
    // A single plane would take 16384 × 16384 bytes, or 256 MB, so even one that was made and
    // filled would break this bound.
    EXPECT_LT(peakGrowth, 64 * MB);

    // A mask that comes with its layer (a layer's copy goes through the
    // archive) is its layer's business, however little memory is left.
    const auto outer = VXMask::exchangeExpectedDecodeSize(vx::Size{16, 16});
    vx::MemoryBudget::setAvailableBytes(100 * MB);
    forged.body = [](vx::KeyedArchiver& a) {
        a.encodeBool(true, "_firstLayerMode");
        a.encodeSize({16, 16}, "_size");
    };
    // EXPECT lets the test go on after a failure, so the two shared settings below are put back in
    // any case.
    EXPECT_TRUE(decode(*vx::KeyedArchiver::archivedDataWithRootObject(&forged)));
    vx::MemoryBudget::setAvailableBytes(std::nullopt);
    VXMask::exchangeExpectedDecodeSize(outer);
}

}  // namespace
