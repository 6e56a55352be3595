// The crop popovers: items, matching, layout and pictograms.
#include "engine/VXCropDescription.h"
#include "ui/canvas/crop/VXCropRatioItem.h"
#include "ui/canvas/crop/VXCropRatioViewModel.h"

#include <gtest/gtest.h>

#include <cfloat>

using vx::ui::VXCropRatioItem;
using vx::ui::VXCropRatioViewModel;

namespace {

// Checks the crop popovers without showing a widget: the item lists, which item is marked for a
// description, where the buttons lie and how the small pictures are drawn. A view model is built
// for ratios or guides with a column count; a description or a press then selects an item. The
// helper here gathers the titles of all marked items, so a mark left over from an earlier
// selection shows up as an extra title. Items are addressed by index, so their order in the lists
// matters.
std::vector<QString> pushedTitles(VXCropRatioViewModel& m) {
    std::vector<QString> out;
    for (std::size_t i = 0; i < m.items().size(); ++i)
        if (m.isPushed(i)) out.push_back(m.items()[i]->title());
    return out;
}

TEST(CropRatioTest, ItemListsInOrder) {
    auto ratio = VXCropRatioItem::itemsForRatioPopover();
    std::vector<QString> titles;
    for (const auto& item : ratio) {
        titles.push_back(item->title());
        EXPECT_EQ(item->cropRatioType(), VXCropRatioItem::Ratio);
    }
    EXPECT_EQ(titles, (std::vector<QString>{"1 : 1", "3 : 2", "4 : 3", "16 : 9", "Free", "Original"}));
    // Free and Original name no fixed proportion, so their items carry no drawn picture.
    EXPECT_TRUE(ratio[4]->image().isNull());
    EXPECT_TRUE(ratio[5]->image().isNull());
    EXPECT_EQ(ratio[5]->cropDescription()->aspectRatio(), VXAspectRatioOriginal);

    auto guides = VXCropRatioItem::itemsForGuidesPopover();
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_EQ(guides[0]->title(), "Golden Ratio");
    // List position and guides type differ: index 0 holds type 1, while type 0 selects index 1.
    // One can't stand in for the other.
    EXPECT_EQ(guides[0]->cropDescription()->guidesType(), 1);
    EXPECT_EQ(guides[1]->title(), "Rule of Thirds");
    EXPECT_EQ(guides[1]->image().size(), QSize(50, 50));
}

TEST(CropRatioTest, RatioMatchingIgnoresOrientationButNotFreeOrOriginal) {
    VXCropRatioViewModel m(VXCropRatioViewModel::RatioView, 3);
    struct Case {
        vx::Size ratio;
        std::vector<QString> pushed;
    };
    // Proportions are compared, not the numbers: 1.5 to 1 equals 3 : 2, and 2 to 3 is the same
    // ratio turned. The pairs of zeros and of FLT_MAX are markers that match only their own items.
    // 5 to 4 is 1.25, between 1 : 1 and 4 : 3, and matches nothing. One model serves all cases, so
    // each selection also has to clear the one before, down to a null item in the last case.
    const Case cases[] = {{{2, 3}, {"3 : 2"}},          {{1.5, 1}, {"3 : 2"}},
                          {{0, 0}, {"Free"}},           {{FLT_MAX, FLT_MAX}, {"Original"}},
                          {{9, 16}, {"16 : 9"}},        {{5, 4}, {}}};
    for (const Case& c : cases) {
        VXCropDescription d;
        d.setAspectRatio(c.ratio);
        m.selectItemAccordingToCropDescription(&d);
        EXPECT_EQ(pushedTitles(m), c.pushed) << c.ratio.width << ":" << c.ratio.height;
        if (c.pushed.empty()) {
            EXPECT_EQ(m.selectedItem(), nullptr);
        }
    }
}

TEST(CropRatioTest, GuidesMatchTheirType) {
    VXCropRatioViewModel m(VXCropRatioViewModel::GuidesView, 2);
    VXCropDescription d;
    d.setGuidesType(1);
    m.selectItemAccordingToCropDescription(&d);
    EXPECT_EQ(m.selectedItem()->title(), "Golden Ratio");
    d.setGuidesType(0);
    m.selectItemAccordingToCropDescription(&d);
    EXPECT_EQ(m.selectedItem()->title(), "Rule of Thirds");
}

TEST(CropRatioTest, ButtonsLayOutInRowsFromTheTop) {
    VXCropRatioViewModel ratio(VXCropRatioViewModel::RatioView, 3);
    const auto frames = ratio.buttonFrames();
    ASSERT_EQ(frames.size(), 6u);
    // Each step is the button size plus a gap of 5: 67 + 5 = 72 across and 65 + 5 = 70 down. Index
    // 4 is the second column of the second row, hence (72, 70).
    const QRectF expected[] = {{0, 0, 67, 65},  {72, 0, 67, 65},  {144, 0, 67, 65},
                               {0, 70, 67, 65}, {72, 70, 67, 65}, {144, 70, 67, 65}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frames[std::size_t(i)], expected[i]) << i;
    EXPECT_EQ(ratio.viewSizeForMargin({10, 10}), QSizeF(211 + 20, 135 + 20));

    VXCropRatioViewModel guides(VXCropRatioViewModel::GuidesView, 2);
    const auto g = guides.buttonFrames();
    EXPECT_EQ(g[1], QRectF(105, 0, 100, 85));
    // A zero column count still lays out (one column).
    VXCropRatioViewModel none(VXCropRatioViewModel::GuidesView, 0);
    // With one column the second button moves below the first, at 85 + 5 = 90.
    EXPECT_EQ(none.buttonFrames()[1], QRectF(0, 90, 100, 85));
}

TEST(CropRatioTest, APressDismissesReselectsThenCallsTheHandler) {
    VXCropRatioViewModel m(VXCropRatioViewModel::RatioView, 3);
    std::vector<std::string> order;
    m.setDismissHandler([&] { order.push_back("dismiss"); });
    m.setCropRatioSelectionHandler([&](const std::shared_ptr<VXCropRatioItem>& item) {
        // The suffix records whether the item is already marked when the handler runs, so a
        // handler may read the new selection from the model.
        order.push_back("handler " + item->title().toStdString() + (m.isPushed(3) ? " pushed" : ""));
    });
    m.buttonPressed(3);
    EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "handler 16 : 9 pushed"}));
    m.setCropRatioSelectionHandler(nullptr);
    m.buttonPressed(0);  // no handler: still marks
    EXPECT_EQ(m.selectedItem()->title(), "1 : 1");
}

TEST(CropRatioTest, RatioIconsHaveTheirProportionsAndGridLines) {
    auto items = VXCropRatioItem::itemsForRatioPopover();
    EXPECT_EQ(items[0]->image().size(), QSize(32, 32));
    // The width stays 32 and the height follows the ratio: 32 x 2 / 3 is 21.3, kept as 21 whole
    // pixels, and 32 x 9 / 16 is exactly 18.
    EXPECT_EQ(items[1]->image().size(), QSize(32, 21));
    EXPECT_EQ(items[2]->image().size(), QSize(32, 24));
    const QImage wide = items[3]->image();
    ASSERT_EQ(wide.size(), QSize(32, 18));
    // Gives one line per direction; the other is its mirror image: 18 - 11.5 = 6.5 and 32 - 20.5 =
    // 11.5. At half coordinates a line one pixel wide fills a single row or column instead of
    // smearing over two.
    const auto grid = VXCropRatioItem::thirdsGrid(QSizeF(32, 18));
    EXPECT_EQ(grid.y, 11.5);
    EXPECT_EQ(grid.x, 20.5);

    const QRgb line = VXCropRatioItem::lineColor().rgb(), fill = VXCropRatioItem::fillColor().rgb();
    EXPECT_EQ(wide.pixel(0, 0), line) << "frame";
    // Lines at y 11.5 and 6.5 are the rows 6 and 11 (either way up), x 11.5 and 20.5 the columns 11 and 20.
    EXPECT_EQ(wide.pixel(5, 6), line);
    EXPECT_EQ(wide.pixel(5, 11), line);
    EXPECT_EQ(wide.pixel(11, 3), line);
    EXPECT_EQ(wide.pixel(20, 3), line);
    // The rows on both sides of the line at row 6 keep the fill colour, which proves the line is
    // one pixel thick.
    EXPECT_EQ(wide.pixel(5, 5), fill);
    EXPECT_EQ(wide.pixel(5, 7), fill);
    EXPECT_EQ(wide.pixel(12, 3), fill);
    EXPECT_EQ(line, qRgb(106, 106, 106));
    EXPECT_EQ(fill, qRgb(49, 49, 49));
}

TEST(CropRatioTest, GoldenGridSitsAtNineteenAndAHalfAndThirtyAndAHalf) {
    // The two values add up to 50, so in this square each is the mirror of the other, and both
    // directions get lines at 19 and 30.
    const auto g = VXCropRatioItem::goldenGrid(QSizeF(50, 50));
    EXPECT_EQ(g.x, 19.5);
    EXPECT_EQ(g.y, 30.5);
    const QImage icon = VXCropRatioItem::imageForRatioWithSize(QSizeF(50, 50));
    const QRgb line = VXCropRatioItem::lineColor().rgb();
    for (int at : {19, 30}) {
        EXPECT_EQ(icon.pixel(at, 5), line) << at;
        EXPECT_EQ(icon.pixel(5, at), line) << at;
    }
    EXPECT_EQ(icon.pixel(25, 5), VXCropRatioItem::fillColor().rgb());
}

}  // namespace
