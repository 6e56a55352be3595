// The camera-data info bar: label texts, layout, rules and the zoom attention.
#include "engine/ExifData.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/bars/VXExifInfoBarModel.h"
#include "ui/canvas/overlays/VXZoomAttentionController.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "ui/toolkit/text/VXUnderlinedTextField.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>
#include <limits>

using vx::ui::VXExifInfoBarController;
using vx::ui::VXExifInfoBarModel;

namespace {

// Checks the info bar in two layers. The first tests call the model's static functions directly:
// value to label text, image data to a set of texts, and texts plus a measuring function to label
// frames and rules. The widget tests then drive a live controller through its fixture, which
// supplies the changed-settings answer and records the zooms the bar asks for. There, presenting
// image values fills the labels and rules, and the zoom together with the changed flag decides
// whether the attention takes the place of the shooting data.
TEST(ExifInfoBarTest, ShootingDataTexts) {
    struct Case {
        // A plain function pointer lets one table drive the four formatters, which share the
        // signature float to QString.
        QString (*format)(float);
        float value;
        const char* text;
    };
    // ISO and focal length are cut, not rounded: 99.9 gives 99 and 35.7 gives 35. ISO 0.5 and
    // aperture 0.5 give no text at all. Below one second the shutter shows the reciprocal as a
    // whole number, so 0.3 becomes 1/3 (from 3.33); from one second up it shows the seconds
    // themselves and keeps the decimal of 1.3.
    const Case cases[] = {
        {VXExifInfoBarModel::isoText, 99.9f, "  ISO 99  "},
        {VXExifInfoBarModel::isoText, 0.5f, ""},
        {VXExifInfoBarModel::isoText, 6400, "  ISO 6400  "},
        {VXExifInfoBarModel::focalLengthText, 35.7f, "  35mm  "},
        {VXExifInfoBarModel::focalLengthText, 0, ""},
        {VXExifInfoBarModel::apertureText, 8.0f, "  f/8  "},
        {VXExifInfoBarModel::apertureText, 5.6f, "  f/5.6  "},
        {VXExifInfoBarModel::apertureText, 0.5f, ""},
        {VXExifInfoBarModel::shutterText, 0.004f, "  1/250 sec  "},
        {VXExifInfoBarModel::shutterText, 0.3f, "  1/3 sec  "},
        {VXExifInfoBarModel::shutterText, 1, "  1  sec "},
        {VXExifInfoBarModel::shutterText, 1.3f, "  1.3  sec "},
        {VXExifInfoBarModel::shutterText, 30, "  30  sec "},
        {VXExifInfoBarModel::shutterText, 0, ""},
        {VXExifInfoBarModel::shutterText, -2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.format(c.value), c.text) << c.value;
}

// Two kinds of bad input have different results: NaN and the infinities give an empty text, while
// a finite number too large for an int is held at 2147483647.
TEST(ExifInfoBarTest, CameraValuesFromTheFileNeverOverflowOrShowNonsense) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto format : {VXExifInfoBarModel::isoText, VXExifInfoBarModel::focalLengthText,
                        VXExifInfoBarModel::apertureText, VXExifInfoBarModel::shutterText}) {
        EXPECT_EQ(format(nan), "");
        EXPECT_EQ(format(inf), "");
        EXPECT_EQ(format(-inf), "");
    }
    EXPECT_EQ(VXExifInfoBarModel::isoText(1e12f), "  ISO 2147483647  ") << "held, not wrapped";
    EXPECT_EQ(VXExifInfoBarModel::focalLengthText(1e20f), "  2147483647mm  ");
    // The reciprocal of 1e-30 is about 1e30, so here the limit has to act on the denominator and
    // not on the value passed in.
    EXPECT_EQ(VXExifInfoBarModel::shutterText(1e-30f), "  1/2147483647 sec  ");
    // Three billion seconds takes the whole-seconds branch, which needs the same limit.
    EXPECT_EQ(VXExifInfoBarModel::shutterText(3e9f), "  2147483647  sec ");
}

TEST(ExifInfoBarTest, APhotoWithoutCameraDataShowsEmptyFieldsNotZeros) {
    // Default camera data with a real depth and size: bit depth 8, then width 640 and height 480.
    // These last two labels do not depend on the camera data, so they are still filled.
    const auto none = VXExifInfoBarModel::textsForImage(VXExifInfoBarModel::ImageData{ExifData{}, 8, 640, 480});
    for (auto label : {VXExifInfoBarModel::ISO, VXExifInfoBarModel::FocalLength, VXExifInfoBarModel::Aperture,
                       VXExifInfoBarModel::Shutter})
        EXPECT_EQ(none[label], "") << label;
    EXPECT_EQ(none[VXExifInfoBarModel::Resolution], "640 x 480  ");
    EXPECT_EQ(none[VXExifInfoBarModel::BitDepth], "  8-bit ");
    // With no image at all, the size and depth labels are empty too.
    for (const QString& t : VXExifInfoBarModel::textsForImage(std::nullopt)) EXPECT_EQ(t, "");
}

TEST(ExifInfoBarTest, LayoutChainsTheLeftLabelsAndKeepsTheRightOnesAtTheEdge) {
    VXExifInfoBarModel::Texts texts;
    texts[VXExifInfoBarModel::ISO] = "iso";
    texts[VXExifInfoBarModel::FocalLength] = "";  // empty: no width, no rule
    texts[VXExifInfoBarModel::Aperture] = "ap";
    texts[VXExifInfoBarModel::Shutter] = "tv";
    texts[VXExifInfoBarModel::Resolution] = "res";
    texts[VXExifInfoBarModel::BitDepth] = "bit";
    // Ten points per character and a fixed height of 16 make the frames below plain arithmetic,
    // independent of installed fonts. An empty text measures zero both ways.
    auto measure = [](const QString& t) { return QSizeF(t.size() * 10, t.isEmpty() ? 0 : 16); };
    // Widths come out as 30, 0, 20 and 20 on the left, so the labels start at 0, 30, 30 and 50. On
    // the right the depth starts at 1202 - 5 - 30 = 1167 and the size ends there.
    const auto layout = VXExifInfoBarModel::layout(texts, QSizeF(1202, 36), measure);
    EXPECT_EQ(layout.frames[VXExifInfoBarModel::ISO], QRectF(0, 12, 30, 16));  // floor((36-16)/2)+2
    EXPECT_EQ(layout.frames[VXExifInfoBarModel::FocalLength].x(), 30);
    EXPECT_EQ(layout.frames[VXExifInfoBarModel::Aperture].x(), 30);
    EXPECT_EQ(layout.frames[VXExifInfoBarModel::Shutter].x(), 50);
    EXPECT_EQ(layout.frames[VXExifInfoBarModel::BitDepth], QRectF(1202 - 30 - 5, 12, 30, 16));
    EXPECT_EQ(layout.frames[VXExifInfoBarModel::Resolution], QRectF(1202 - 35 - 30, 12, 30, 16));
    // Three rules: after ISO, after aperture and between size and depth. The empty focal length
    // adds none, and the shutter, last in the chain, has none after it. The assertion stops the
    // test before the indexing below could run past the end.
    ASSERT_EQ(layout.separators.size(), 3u);
    EXPECT_EQ(layout.separators[0].x, 30);
    EXPECT_EQ(layout.separators[1].x, 50);
    EXPECT_EQ(layout.separators[2].x, 1202 - 35);
    EXPECT_EQ(layout.separators[2].autoresizingMask, 1);
    // A rule leaves 7 points above and below: 7 + 22 + 7 = 36.
    EXPECT_EQ(VXExifInfoBarModel::separatorFrame(100, 36), QRectF(100, 7, 1, 22));
}

class ExifInfoBarWidgetTest : public ::testing::Test {
protected:
    // The provider reads the member at the moment it is called, so a test can flip the flag later
    // without registering again. The view has to be shown because Qt reports a child as not
    // visible while its parent is hidden.
    void SetUp() override {
        bar.setChangedSettingsProvider([this] { return changed; });
        bar.view()->show();
        bar.setZoomSwitchCallback([this](int zoom) { requested.push_back(zoom); });
    }
    // Returns the shooting-data labels now on screen, in their left-to-right order; size and depth
    // are left out.
    std::vector<VXExifInfoBarModel::Label> visibleLeft() {
        std::vector<VXExifInfoBarModel::Label> out;
        for (auto l : {VXExifInfoBarModel::ISO, VXExifInfoBarModel::FocalLength, VXExifInfoBarModel::Aperture,
                       VXExifInfoBarModel::Shutter})
            if (bar.label(l)->isVisible()) out.push_back(l);
        return out;
    }
    // Counts the rules on screen, not those that exist: hidden ones remain in the list.
    int visibleRules() {
        int n = 0;
        for (auto* r : bar.separators()) n += r->isVisible();
        return n;
    }

    VXExifInfoBarController bar;
    // What the bar is told when it asks whether settings were changed.
    bool changed = false;
    // Zooms the bar asked for, in order. The callback only records them and does not set the zoom.
    std::vector<int> requested;
};

TEST_F(ExifInfoBarWidgetTest, SizeAndDepthSitAtTheRightEdgeWithOneRuleBetween) {
    bar.presentImageValues(VXExifInfoBarModel::ImageData{ExifData{200, 0.004f, 8, 50}, 14, 6000, 4000});
    QLabel* res = bar.label(VXExifInfoBarModel::Resolution);
    QLabel* bit = bar.label(VXExifInfoBarModel::BitDepth);
    EXPECT_EQ(res->text(), "6000 x 4000  ");
    EXPECT_EQ(bit->text(), "  14-bit ");
    // QRect::right() is x + width - 1, hence the + 1 to get the true edge. The depth label keeps
    // the same 5 point margin as in the model's layout.
    EXPECT_EQ(bit->geometry().right() + 1, bar.view()->width() - 5);
    EXPECT_EQ(res->geometry().right() + 1, bit->x());
    ASSERT_EQ(bar.separators().size(), 4u);  // after ISO, focal length, aperture; and the right one
    EXPECT_EQ(bar.separators().back()->x(), bit->x());
    EXPECT_EQ(bar.separators()[0]->geometry(), QRect(bar.label(VXExifInfoBarModel::ISO)->geometry().right() + 1, 7, 1, 22));
    EXPECT_EQ(bar.separators()[0]->backgroundFill(), QColor::fromRgbF(0.10588235408067703f, 0.10588235408067703f, 0.10588235408067703f));

    // A null image empties the texts and removes every rule, the right-hand one included.
    bar.presentImageData(nullptr);
    for (int i = 0; i < VXExifInfoBarModel::LabelCount; ++i) EXPECT_EQ(bar.label(VXExifInfoBarModel::Label(i))->text(), "");
    EXPECT_TRUE(bar.separators().empty());
}

TEST_F(ExifInfoBarWidgetTest, ZoomAttentionReplacesTheShootingDataBelowOneHundredWithChangedSettings) {
    bar.presentImageValues(VXExifInfoBarModel::ImageData{ExifData{200, 0.004f, 8, 50}, 14, 6000, 4000});
    QWidget* attention = bar.zoomAttentionViewController()->view();
    changed = true;
    // The rounded zoom decides: 99.6 counts as 100 and keeps the attention hidden, although the
    // raw number is below 100. 99.4 further down becomes 99 and shows it.
    bar.setZoom(99.6);
    EXPECT_EQ(bar.zoom(), 100);
    EXPECT_FALSE(attention->isVisible());
    EXPECT_EQ(visibleLeft().size(), 4u);

    bar.setZoom(99.4);
    EXPECT_EQ(bar.zoom(), 99);
    EXPECT_TRUE(attention->isVisible());
    EXPECT_TRUE(visibleLeft().empty());
    EXPECT_EQ(visibleRules(), 1) << "only the rule by the size stays";

    // The click both reports 100 through the callback and changes the bar's own zoom, since the
    // fixture's callback does nothing but record.
    vx::test::WidgetEvents::click(bar.zoomAttentionViewController()->attentionLabel(), {3, 3});
    EXPECT_EQ(requested, std::vector<int>{100});
    EXPECT_EQ(bar.zoom(), 100);
    EXPECT_FALSE(attention->isVisible());
}

TEST_F(ExifInfoBarWidgetTest, WithoutChangedSettingsTheAttentionNeverShows) {
    // The flag stays false here, so both ways of reconsidering the attention, a zoom change and a
    // layer change, must leave it hidden on either side of 100 %.
    for (double zoom : {10.0, 50.0, 99.0, 150.0}) {
        bar.setZoom(zoom);
        bar.handleLayerChanges();
        EXPECT_FALSE(bar.zoomAttentionViewController()->view()->isVisible()) << zoom;
    }
    // A layer change below 100 % reconsiders it.
    bar.setZoom(50);
    // The zoom was set while the flag was still false, so it is the layer change that makes the
    // bar ask the provider again.
    changed = true;
    bar.handleLayerChanges();
    EXPECT_TRUE(bar.zoomAttentionViewController()->view()->isVisible());
}

}  // namespace
