// Selector controls: category widths and hits, the segmented control's gate,
// the title tabs' skins and widths, and the page control's geometry.

#include "ui/toolkit/buttons/VXCategorySelectView.h"
#include "ui/toolkit/buttons/VXPageControl.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/buttons/VXTitleSegmentedControl.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

using namespace vx::ui;
using vx::test::WidgetEvents;
using vx::test::WidgetPixels;
using vx::test::WidgetTestEnvironment;

namespace {

// Tests four selector controls, from their static geometry functions up to clicks and painted
// pixels. The receiver is the target in most of them and counts the actions sent, which shows
// where the controls differ. Choosing the already selected item sends nothing from the category
// and title controls, but sends again from the segmented and page controls. Skin images are set up
// before the controls that need them, since sizes come from the images.
class Receiver : public QObject {
public:
    int sends = 0;
    void changed(VXControl*) { ++sends; }
};

TEST(CategorySelect, WidthsFollowTheTexts) {
    // Each width is the text's share of the bounds, rounded down: 201 × 40 / 100 = 80.4 gives 80,
    // and 201 × 60 / 100 = 120.6 gives 120. The widths can therefore add up to less than the
    // bounds.
    struct Case {
        std::vector<double> text;
        double bounds;
        std::vector<double> widths;
    } cases[] = {
        {{40, 60}, 201, {80, 120}},
        {{10, 10, 10}, 100, {33, 33, 33}},
        {{0, 0}, 50, {25, 25}},  // nothing measured: equal shares, not a division by zero
        {{}, 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(VXCategorySelectView::segmentWidths(c.text, c.bounds), c.widths);
    const std::vector<double> w{80, 120};
    EXPECT_EQ(VXCategorySelectView::hitIndex(w, 0), 0);
    // A boundary belongs to the segment on its right: 79.9 is still the first, 80 already the
    // second.
    EXPECT_EQ(VXCategorySelectView::hitIndex(w, 79.9), 0);
    EXPECT_EQ(VXCategorySelectView::hitIndex(w, 80), 1);
    EXPECT_EQ(VXCategorySelectView::hitIndex(w, 200.5), 1);  // in the points lost to flooring
}

TEST(CategorySelect, ClicksSelectOtherSegmentsOnlyWhileEnabled) {
    Receiver r;
    VXCategorySelectView v;
    v.resize(201, 50);
    // Fixed text widths make the result independent of the fonts installed. They are 40 and 60 in
    // 201 points, as in the first case above.
    v.setMeasure([](const QString& s) { return s == "Luminance" ? 40.0 : 60.0; });
    v.setNames({"Luminance", "Saturation"});
    v.setTarget(&r);
    v.setAction(VXSelector<VXControl>::of(&Receiver::changed));
    EXPECT_EQ(v.widthForIndex(0), 80);
    EXPECT_EQ(v.widthForIndex(1), 120);
    WidgetEvents::click(&v, QPointF(50, 25));  // the selected one
    EXPECT_EQ(r.sends, 0);
    v.setControlEnabled(false);
    EXPECT_EQ(v.alphaValue(), 0.5);
    // The same point is clicked again after enabling, so only the enabled state can explain the
    // different outcome.
    WidgetEvents::click(&v, QPointF(150, 25));
    EXPECT_EQ(v.selectedSegmentIndex(), 0);
    EXPECT_EQ(r.sends, 0);
    v.setControlEnabled(true);
    WidgetEvents::click(&v, QPointF(150, 25));
    EXPECT_EQ(v.selectedSegmentIndex(), 1);
    EXPECT_EQ(r.sends, 1);
}

TEST(CategorySelect, PathDrawingFillsTheSelectedSegmentDarker) {
    VXCategorySelectView v;
    v.resize(200, 50);
    // Equal text widths split the 200 points into 100 each, so x 20 is in the selected first
    // segment and x 180 in the other.
    v.setMeasure([](const QString&) { return 10.0; });
    v.setNames({"A", "B"});
    const QImage img = WidgetPixels::grab(&v);
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(img, QPointF(20, 10)), QColor(38, 38, 38)));
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(img, QPointF(180, 10)), QColor(54, 54, 54)));
}

TEST(SegmentedControl, GateFreezesSelectionAndARebuildReopensIt) {
    auto skins = WidgetTestEnvironment::skins();
    for (const char* n : {"a", "a_on", "b", "b_on"}) skins->setImage(n, QSizeF(30, 20), Qt::darkGray);
    Receiver r;
    // The names come in pairs, normal then pushed, so four names make two segments.
    VXSegmentedControl c({"a", "a_on", "b", "b_on"}, {"", ""});
    c.setTarget(&r);
    c.setAction(VXSelector<VXControl>::of(&Receiver::changed));
    ASSERT_EQ(c.cells().size(), 2u);
    EXPECT_EQ(c.cells()[1]->modelFrame(), QRectF(30, 0, 30, 20));
    c.sizeToFit();
    EXPECT_EQ(c.modelFrame().size(), QSizeF(60, 20));

    c.setSelectedSegmentIndex(1);
    EXPECT_TRUE(c.cells()[1]->pushed());
    EXPECT_FALSE(c.cells()[0]->pushed());
    // An index out of range is ignored and not clamped: the selection stays at 1 and doesn't move
    // to the last segment.
    c.setSelectedSegmentIndex(5);  // names no segment
    EXPECT_EQ(c.selectedSegmentIndex(), 1);

    c.selectionChanged(c.cells()[1]);  // the selected one sends again
    EXPECT_EQ(r.sends, 1);

    // Closing the gate also blocks selection from code. The cells lose their target, so their
    // clicks no longer reach the control.
    c.setCanChangeIndex(false);
    c.setSelectedSegmentIndex(0);
    EXPECT_EQ(c.selectedSegmentIndex(), 1);
    for (VXButton* b : c.cells()) EXPECT_EQ(b->target(), nullptr);

    // The rebuild opens the gate again and reconnects the cells. A caller that wants the selection
    // frozen has to close the gate after setting tooltips, not before.
    c.setTooltips({"One", "Two"});  // rebuilds
    EXPECT_TRUE(c.canChangeIndex());
    EXPECT_EQ(c.cells()[0]->target(), &c);
    EXPECT_EQ(c.cells()[0]->toolTip(), "One");
    EXPECT_EQ(VXSegmentedControl::selectedFontColor().spec(), QColor::Rgb);
    EXPECT_EQ(VXSegmentedControl::selectedFontColor().red(), 255);
}

TEST(TitleSegmentedControl, ThreeTabsSkinsAndWidths) {
    Receiver r;
    VXTitleSegmentedControl c;
    c.resize(100, 24);
    c.setTarget(&r);
    c.setAction(VXSelector<VXControl>::of(&Receiver::changed));
    c.setTitles({"Default", "Favorites", "User"});
    EXPECT_TRUE(c.buttons().empty());  // built at the next layout
    // Until a layout pass runs, buttons() is empty, so code that needs the buttons right after
    // setTitles() has to force one.
    c.layoutIfNeeded();
    ASSERT_EQ(c.buttons().size(), 3u);
    const char* skins[] = {"tab_default", "tab_favorites", "tab_user"};
    // 100 / 3 is rounded down to 33, and the last tab takes the remainder, 100 − 66 = 34, so no
    // gap is left at the right.
    const double widths[] = {33, 33, 34};
    double x = 0;
    for (int i = 0; i < 3; ++i) {
        VXButton* b = c.buttons()[size_t(i)];
        EXPECT_EQ(b->normalThreePartName(), skins[i]);
        EXPECT_EQ(b->pushedThreePartName(), std::string(skins[i]) + "_on");
        EXPECT_EQ(b->modelFrame(), QRectF(x, 0, widths[i], 24));
        EXPECT_EQ(b->fontSize(), 13);
        EXPECT_EQ(b->textOffset(), QPointF(1, 4));
        x += widths[i];
    }
    EXPECT_TRUE(c.buttons()[0]->pushed());
    VXButton* first = c.buttons()[0];
    // Setting equal titles keeps the existing buttons, so pointers to them stay valid and the
    // pushed state isn't lost.
    c.setTitles({"Default", "Favorites", "User"});
    EXPECT_EQ(c.buttons()[0], first);

    c.buttonPushed(c.buttons()[0]);
    EXPECT_EQ(r.sends, 0);
    c.buttonPushed(c.buttons()[2]);
    EXPECT_EQ(r.sends, 1);
    EXPECT_TRUE(c.buttons()[2]->pushed());
    EXPECT_FALSE(c.buttons()[0]->pushed());
    // With a single tab, the first position uses the default skin as well.
    EXPECT_EQ(VXTitleSegmentedControl::skinBase(0, 1), "tab_default");
}

TEST(PageControl, GeometryAndHits) {
    const QSizeF dot(7, 7);
    // Five dots of 7 and four gaps of 2 make 43. Item 2 starts at 2 × (7 + 2) = 18. No items must
    // give width 0, not the −2 that a gap count of −1 would yield.
    EXPECT_EQ(VXPageControl::contentSize(5, dot), QSizeF(43, 7));
    EXPECT_EQ(VXPageControl::contentSize(0, dot).width(), 0);
    EXPECT_EQ(VXPageControl::rectForItem(2, dot), QRectF(18, 0, 7, 7));
    EXPECT_EQ(VXPageControl::itemAt(QPointF(19, 3), 5, dot), 2);
    // Dot 1 covers 9 up to 16 with its right edge excluded, so 16 is the first point of the gap.
    EXPECT_EQ(VXPageControl::itemAt(QPointF(16, 3), 5, dot), -1);  // between dots

    auto skins = WidgetTestEnvironment::skins();
    skins->setImage("paging", dot, Qt::darkGray);
    skins->setImage("paging_active", dot, Qt::yellow);
    Receiver r;
    VXPageControl p;
    p.setNumberOfItems(5);
    // The widget gets exactly the content size, so click points match the static geometry above.
    p.resize(p.sizeHint());
    EXPECT_EQ(p.sizeHint(), QSize(43, 7));
    p.setTarget(&r);
    p.setAction(VXSelector<VXControl>::of(&Receiver::changed));
    WidgetEvents::click(&p, QPointF(19, 3));
    EXPECT_EQ(p.selectedIndex(), 2);
    WidgetEvents::click(&p, QPointF(19, 3));
    EXPECT_EQ(r.sends, 2);  // also on the selected dot
    WidgetEvents::click(&p, QPointF(16, 3));
    EXPECT_EQ(r.sends, 2);
    const QImage img = WidgetPixels::grab(&p);
    EXPECT_EQ(WidgetPixels::at(img, QPointF(21, 3)), QColor(Qt::yellow));
    EXPECT_EQ(WidgetPixels::at(img, QPointF(3, 3)), QColor(Qt::darkGray));
}

}  // namespace
