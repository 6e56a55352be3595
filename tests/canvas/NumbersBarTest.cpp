// The intensity-zone bar: colours, geometry, pointing and selecting, tile pictures.
#include "ui/canvas/bars/VXNumbersBarCell.h"
#include "ui/canvas/bars/VXNumbersBarModel.h"
#include "ui/canvas/bars/VXNumbersBarView.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

using vx::ui::VXNumbersBarCell;
using vx::ui::VXNumbersBarModel;
using vx::ui::VXNumbersBarView;

namespace {

// Comparing addresses shows that repeated calls return the same table by reference and do not
// build a new one.
TEST(NumbersBarModelTest, ZoneColoursRunFromWhiteToRed) {
    const auto& c = VXNumbersBarModel::contentColors();
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(c[0], (VXNumbersBarModel::Color{255, 255, 255}));
    EXPECT_EQ(c[3], (VXNumbersBarModel::Color{200, 204, 94}));
    EXPECT_EQ(c[6], (VXNumbersBarModel::Color{35, 118, 166}));
    EXPECT_EQ(c[9], (VXNumbersBarModel::Color{238, 45, 199}));
    EXPECT_EQ(c[10], (VXNumbersBarModel::Color{255, 0, 0}));
    EXPECT_EQ(&c, &VXNumbersBarModel::contentColors()) << "shared";
}

// Eleven tiles of 27 take 297 of the 320 points, and the left margin is half of the remaining 23,
// rounded down from 11.5 to 11. The tiles touch, so the last one starts ten widths after the
// first.
TEST(NumbersBarModelTest, TilesOfABarThirtyHigh) {
    const auto frames = VXNumbersBarModel::cellFrames(QSizeF(320, 30));
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames[0], QRectF(11, 2, 27, 21));  // floor((320 - 297) / 2), round(1.5)
    EXPECT_EQ(frames[10], QRectF(11 + 270, 2, 27, 21));
    // For QRectF, right() is left plus width, without the minus one of QRect, so the span comes
    // out as exactly 297.
    EXPECT_EQ(frames[10].right() - frames[0].left(), 297);
    VXNumbersBarModel m;
    EXPECT_DOUBLE_EQ(m.cells()[6].backgroundIntensity, 0.6);
}

// The action reads the active numbers while it runs, so the recorded lists also prove that the
// model is updated before it calls out. The empty lists between the numbers show that exits are
// sent separately and not merged with the next enter.
TEST(NumbersBarModelTest, PointingAcrossUnselectedTilesSendsEveryEnterAndExit) {
    VXNumbersBarModel m;
    std::vector<std::vector<std::int64_t>> sent;
    m.setAction([&] { sent.push_back(m.activeNumbers()); });
    for (std::size_t i : {3u, 4u, 5u}) {
        m.mouseEntered(i);
        m.mouseExited(i);
    }
    EXPECT_EQ(sent, (std::vector<std::vector<std::int64_t>>{{3}, {}, {4}, {}, {5}, {}}));
    EXPECT_TRUE(m.activeNumbers().empty());
}

// Entering already made 7 active, so neither the click nor the exit changes the active numbers and
// neither sends. Selection only keeps the tile from being dropped when the pointer leaves.
TEST(NumbersBarModelTest, ASelectedTileStaysShownAndItsExitSendsNothing) {
    VXNumbersBarModel m;
    int sent = 0;
    m.setAction([&] { ++sent; });
    m.mouseEntered(7);
    m.mouseDown(7);
    EXPECT_EQ(sent, 1) << "the click itself sends nothing";
    m.mouseExited(7);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(m.activeNumbers(), std::vector<std::int64_t>{7});
    EXPECT_EQ(m.selectedCells(), std::vector<std::size_t>{7});
    EXPECT_EQ(m.unselectedCells().size(), 10u);

    m.mouseEntered(2, false);  // not visible: no action
    EXPECT_EQ(sent, 1);
    m.mouseExited(2, false);

    m.resetCells();
    // The count also covers the invisible exit just above, which has not been checked until here.
    EXPECT_EQ(sent, 1) << "reset sends nothing";
    EXPECT_TRUE(m.selectedCells().empty());
    EXPECT_EQ(m.cells()[7].alpha, 0);
}

// The tile is selected by a click without an enter before it. Its alpha stays at 1 while the strip
// behind it and the unselected tiles go to 0 and come back.
TEST(NumbersBarModelTest, ShowAndHideFadeTheStripAndTheUnselectedTilesOnly) {
    VXNumbersBarModel m;
    m.mouseDown(5);
    m.hideUnactiveNumbersBarCells();
    EXPECT_EQ(m.backgroundAlpha(), 0);
    EXPECT_EQ(m.cells()[4].alpha, 0);
    EXPECT_EQ(m.cells()[5].alpha, 1);
    m.showUnactiveNumbersBarCells();
    EXPECT_EQ(m.cells()[4].alpha, 1);
    EXPECT_EQ(m.backgroundAlpha(), 1);
}

// Animations are off so that pictures show final states at once, and the reported pointer lies far
// outside the bar so that the real mouse cannot affect a tile. Both settings are static and
// outlast the widget, so TearDown has to put them back for later tests.
class NumbersBarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXNumbersBarView::setAnimationsEnabled(false);
        VXNumbersBarCell::setPointerLocationProvider([] { return QPoint(-1000, -1000); });
        bar.resize(320, 30);
        bar.show();
    }
    void TearDown() override {
        VXNumbersBarView::setAnimationsEnabled(true);
        VXNumbersBarCell::setPointerLocationProvider(nullptr);
    }
    VXNumbersBarView bar;
};

TEST_F(NumbersBarViewTest, TilesCarryTheirGreyAndALabelThatContrasts) {
    ASSERT_EQ(bar.cells().size(), 11u);
    // The model measures y from the bottom and the widget from the top, so a tile 21 high and 2
    // above the bottom of a 30 point bar starts at 30 - 2 - 21 = 7.
    EXPECT_EQ(bar.cells()[0]->geometry(), QRect(11, 30 - 2 - 21, 27, 21));
    const QImage black = bar.cells()[0]->tileImage();
    const QImage white = bar.cells()[10]->tileImage();
    // The idle tile's two-point border is transparent; inside, its grey.
    EXPECT_EQ(QColor::fromRgba(black.pixel(0, 10)).alpha(), 0);
    EXPECT_EQ(QColor::fromRgba(black.pixel(1, 10)).alpha(), 0);
    EXPECT_EQ(QColor::fromRgba(black.pixel(3, 3)), QColor(0, 0, 0));
    EXPECT_EQ(QColor::fromRgba(white.pixel(3, 3)), QColor(255, 255, 255));
    // The label: the brightest pixel of tile 0 is light, the darkest of tile 10 dark.
    int brightest = 0, darkest = 255;
    // The loops leave out the two-point border, because qGray ignores alpha and transparent pixels
    // could count as black. Extremes are used because the exact pixels of the glyphs depend on the
    // font. The limits of 180 and 90 leave room for smoothed edges around 0.9 and 0.2 white, about
    // 230 and 51.
    for (int y = 2; y < 19; ++y)
        for (int x = 2; x < 25; ++x) {
            brightest = std::max(brightest, qGray(black.pixel(x, y)));
            darkest = std::min(darkest, qGray(white.pixel(x, y)));
        }
    EXPECT_GE(brightest, 180) << "\"0\" in 0.9 white";
    EXPECT_LE(darkest, 90) << "\"X\" in 0.2 white";
    // The label colour changes between these neighbours: a tile of intensity 0.6 gets dark text,
    // and one of 0.5 still gets light text.
    EXPECT_EQ(VXNumbersBarModel::labelWhite(bar.model().cells()[6].backgroundIntensity), 0.2);
    EXPECT_EQ(VXNumbersBarModel::labelWhite(bar.model().cells()[5].backgroundIntensity), 0.9);
}

TEST_F(NumbersBarViewTest, FramesShowPointingAndSelection) {
    auto& m = bar.model();
    m.mouseEntered(3);
    QImage t = bar.cells()[3]->tileImage();
    EXPECT_EQ(QColor::fromRgba(t.pixel(0, 10)), QColor(0, 0, 0)) << "black outer frame";
    EXPECT_EQ(QColor::fromRgba(t.pixel(2, 10)), QColor(255, 255, 255)) << "white inner frame";
    m.mouseDown(3);
    // The earlier picture does not follow the model, so a new one is needed after the click. The
    // pointer is still inside, so this is the look of a tile both pointed at and selected.
    t = bar.cells()[3]->tileImage();
    EXPECT_EQ(QColor::fromRgba(t.pixel(2, 10)), QColor(203, 159, 59)) << "gold while selected";
}

TEST_F(NumbersBarViewTest, GrabShowsTheStripAndTheTiles) {
    const QImage grab = vx::test::WidgetPixels::grab(&bar);
    // Tile 5 (grey 128) at its centre; tile 0's inner area black.
    const QColor mid = vx::test::WidgetPixels::at(grab, {11 + 5 * 27 + 6, 8});
    EXPECT_TRUE(vx::test::WidgetPixels::near(mid, QColor(128, 128, 128), 2)) << mid.name().toStdString();
    EXPECT_TRUE(vx::test::WidgetPixels::near(vx::test::WidgetPixels::at(grab, {11 + 4, 8}), QColor(0, 0, 0), 2));
    bar.hideUnactiveNumbersBarCells();
    const QImage hidden = vx::test::WidgetPixels::grab(&bar);
    // The tolerance is 20 here instead of 2, so a hidden tile must differ clearly from its grey
    // and not just by a shade.
    EXPECT_FALSE(vx::test::WidgetPixels::near(vx::test::WidgetPixels::at(hidden, {11 + 5 * 27 + 6, 8}), QColor(128, 128, 128), 20))
        << "hidden tiles are not drawn";
}

// Events sent to the widget have to reach the model with the same results as direct calls. The
// single action comes from the enter; the press selects the tile, and so the leave neither clears
// the number nor sends.
TEST_F(NumbersBarViewTest, PointerEventsDriveTheTiles) {
    int sent = 0;
    bar.model().setAction([&] { ++sent; });
    auto* tile = bar.cells()[4];
    vx::test::WidgetEvents::enter(tile, {5, 5});
    EXPECT_EQ(bar.activeNumbers(), std::vector<std::int64_t>{4});
    vx::test::WidgetEvents::press(tile, {5, 5});
    vx::test::WidgetEvents::leave(tile);
    EXPECT_EQ(bar.activeNumbers(), std::vector<std::int64_t>{4});
    EXPECT_EQ(sent, 1);
}

}  // namespace
