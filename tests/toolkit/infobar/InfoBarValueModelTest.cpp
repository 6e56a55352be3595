// The info-bar value controls' rules: label text and read-back, scrubbing,
// typing with Return and Escape, the zoom menu and the drop-down geometry.

#include "ui/toolkit/infobar/VXInfoBarValueModel.h"

#include <gtest/gtest.h>

using vx::ui::VXInfoBarValueModel;

namespace {

// Checks the arithmetic behind the info-bar controls on the plain model, with no widget or event
// involved. A value is stored as label text and read back from it, so the fraction is lost on the
// way. Scrubbing and typing return a proposed value clamped to the range, and the caller stores it
// with setLabelValue. The remaining cases cover the zoom presets and the placing of the drop-down
// panel.
TEST(InfoBarValue, LabelTruncatesAndShowsOnlyOneCharacterSymbols) {
    struct Case {
        const char* symbol;
        double value;
        const char* label;
        double readBack;
        double extra;
    } cases[] = {
        {"%", 12.9, "12%", 12, 4}, {"%", -0.5, "0%", 0, 4}, {"px", 7, "7", 7, 4}, {"", 3.99, "3", 3, 0}, {"°", -12.7, "-12°", -12, 4},
    };
    for (const Case& c : cases) {
        VXInfoBarValueModel m;
        // Lowers the minimum so that the negative cases lie inside the range.
        m.minValue = -100;
        // The degree sign is two bytes in UTF-8 but one character, so the text must be decoded
        // before its length is judged.
        m.specialSymbol = QString::fromUtf8(c.symbol);
        m.setLabelValue(c.value);
        EXPECT_EQ(m.label(), QString::fromUtf8(c.label)) << c.value;
        EXPECT_EQ(m.value(), c.readBack);
        EXPECT_EQ(m.extraWidth(), c.extra);
    }
    EXPECT_EQ(VXInfoBarValueModel::valueOfLabel("abc"), 0);
}

TEST(InfoBarValue, ScrubIsOneUnitPerPointClampedToTheRange) {
    VXInfoBarValueModel m;
    m.maxValue = 25;
    m.setLabelValue(10);
    m.beginScrub(QPointF(5, 5));
    EXPECT_TRUE(m.isScrubbing());
    // Starts from 10 at x = 5: 10 + 30 = 40, clamped to 25. The next move gives 10 - 10 = 0.
    m.setLabelValue(m.scrubTo(QPointF(35, 9)));  // vertical movement ignored
    EXPECT_EQ(m.value(), 25);
    m.setLabelValue(m.scrubTo(QPointF(-5, 5)));
    EXPECT_EQ(m.value(), 0);
    m.endScrub();
    EXPECT_FALSE(m.isScrubbing());
}

TEST(InfoBarValue, TypingCommitsClampedAndEscapeRestores) {
    VXInfoBarValueModel m;
    m.maxValue = 200;
    m.setLabelValue(80);
    m.beginEdit();
    EXPECT_EQ(m.commitTyped("500"), 200);
    EXPECT_EQ(m.commitTyped("12.7"), 12.7);  // shown as 12 by the label
    EXPECT_EQ(m.commitTyped("x"), 0);
    EXPECT_EQ(m.commitTyped("-3"), 0);
    // Words that read as numbers outside every range are refused.
    for (const char* word : {"nan", "NaN", "inf", "-inf"}) EXPECT_EQ(m.commitTyped(word), std::nullopt) << word;
    // The commits above only returned values, so the 80 noted by beginEdit is still there to
    // restore.
    EXPECT_EQ(m.cancelEdit(), 80);
}

TEST(InfoBarValue, ZoomMenuAndDropDownGeometry) {
    VXInfoBarValueModel m;
    m.minValue = 60;
    m.maxValue = 150;
    m.specialSymbol = "%";
    EXPECT_EQ(m.zoomMenuTitles(), (QStringList{"50%", "100%", "200%"}));
    // The preset 50 lies below the minimum of 60 and is raised to it.
    EXPECT_EQ(m.zoomChoice(50), 60);
    EXPECT_EQ(m.zoomChoice(200), 150);
    m.specialSymbol.clear();
    EXPECT_EQ(m.zoomMenuTitles(), (QStringList{"50", "100", "200"}));
    EXPECT_EQ(VXInfoBarValueModel::zoomMenuOrigin(QPointF(100, 20)), QPointF(60, 15));

    const QRectF panel = VXInfoBarValueModel::panelFrame(QPointF(200, 30), 61, QSizeF(120, 40));
    // The panel is 120 - 61 = 59 wider than the control, so x = 200 - 29 = 171; y = 30 + 10 - 40 =
    // 0.
    EXPECT_EQ(panel, QRectF(171, 0, 120, 40));  // floor(59 / 2) = 29 left; top 10 above the bottom
    // A margin of 7 on both sides leaves 120 - 14 = 106 for the slider.
    EXPECT_EQ(VXInfoBarValueModel::sliderFrame(QSizeF(120, 40), 15), QRectF(7, 14, 106, 15));
    EXPECT_FALSE(VXInfoBarValueModel::closesPanel(panel, QPointF(180, -3)));  // inside the frame moved 6 down
    // The shifted frame spans y from -6 to 34, so 37 closes the panel although the unshifted frame
    // would contain it.
    EXPECT_TRUE(VXInfoBarValueModel::closesPanel(panel, QPointF(180, 37)));
    EXPECT_TRUE(VXInfoBarValueModel::closesPanel(panel, QPointF(100, 10)));
}

}  // namespace
