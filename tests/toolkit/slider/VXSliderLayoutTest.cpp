// The slider's layouts (the interface file's, maximized, body only, sized to
// the title, offsets), its parts as views of their own, its cursors, the
// localized title's extra width, the settings forwarded by the facade, and the
// image-drawn slider cell.

#include "platform/Localization.h"
#include "toolkit/LanguageTables.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderBodyView.h"
#include "ui/toolkit/slider/VXSliderCell.h"
#include "ui/toolkit/slider/VXSliderColorView.h"
#include "ui/toolkit/slider/VXSliderTextField.h"
#include "ui/toolkit/slider/VXSliderThumbView.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Returns the advance unrounded, so each test applies the rounding it expects of the layout
// itself.
double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// The frames every layout keeps to: the track after the title, the value
// after the track, the value's right edge 5 points inside the view.
void expectChained(const VXSliderView& v) {
    // Meant to be called after a layout. It compares the frames with each other and not with fixed
    // numbers, so it holds for any title, value width or slider width.
    const auto& m = v.model();
    EXPECT_DOUBLE_EQ(m.bodyFrame.x(), m.titleFrame.right() + 5);
    // The gap of 3 is shifted by the value label's x offset, which is negative when the field is
    // to move towards the track.
    EXPECT_DOUBLE_EQ(m.editableFrame.x(), m.bodyFrame.right() + 3 + v.valueLabelOffset().x());
    // The 3 point gap is not part of this sum. With a track ending at 200 and a value 50 wide the
    // view is 255 wide, and without an offset the field covers 203 to 253.
    EXPECT_DOUBLE_EQ(m.bodyFrame.right() + m.editableFrame.width() + 5, v.width());
    EXPECT_DOUBLE_EQ(v.gradeFrame().x(), m.bodyFrame.x() + 1);
    EXPECT_DOUBLE_EQ(v.gradeFrame().width(), m.bodyFrame.width());
    EXPECT_EQ(v.displayFrame().topLeft(), m.editableFrame.topLeft() + QPointF(-2, -1));
}

}  // namespace

TEST(VXSliderLayout, TheInterfaceFileLayoutAndItsFittingSize) {
    VXSlider slider;
    slider.setLabel("Exposure");
    VXSliderView* v = slider.sliderView();
    v->layoutIfNeeded();
    // A reference into the view, so later reads through it see the frames of the newest layout
    // without fetching the model again.
    const auto& m = v->model();
    EXPECT_EQ(m.titleFrame, QRectF(0, 3, VXSliderView::kTitleWidth, 16));
    EXPECT_EQ(m.editableFrame.width(), VXSliderView::kValueWidth);
    expectChained(*v);
    // The 10 is made up of the 5 points between title and track and the 5 that remain at the right
    // in the sum checked by expectChained.
    EXPECT_EQ(v->fittingSize(), QSizeF(m.titleFrame.width() + m.bodyFrame.width() + m.editableFrame.width() + 10, v->height()));
    // The widest values of the two formats fit the value field of the file.
    for (const char* text : {"+ 100", "- 100", "+ 12.25", "- 99.75"})
        EXPECT_LE(v->disabledValueLabel()->widthOfText(text) + 4, v->displayFrame().width()) << text;

    // A wider slider gives the room to the track alone.
    slider.show();
    // Copied as a number, because m already shows the new track after the resize.
    const double track = m.bodyFrame.width();
    slider.resize(400, slider.height());
    // Title and value keep their widths, so the whole gain of 100 points goes to the track.
    EXPECT_EQ(m.bodyFrame.width(), track + 100);
    expectChained(*v);
}

TEST(VXSliderLayout, TheMaximizedLayoutSizesTitleAndValueToTheirTexts) {
    struct Case {
        // Judging by the widest texts below, 0 shows whole numbers and 1 shows two decimals.
        int format;
        bool plus;
        // kUnsetTextWidth lets the layout measure the label; any other number is taken as the
        // title's text width without measuring.
        double textWidth;
        double max;
        // The text the value field must have room for: the maximum in the given format, with three
        // spaces in front when the plus sign is shown. A maximum of 250.7 gives 250, so it is cut
        // and not rounded.
        const char* widest;
    };
    const Case cases[] = {
        {0, true, VXSliderView::kUnsetTextWidth, 100, "   100"},
        {0, false, VXSliderView::kUnsetTextWidth, 100, "100"},
        {1, true, VXSliderView::kUnsetTextWidth, 100, "   100.00"},
        {0, true, 100, 250.7, "   250"},
    };
    for (const Case& c : cases) {
        VXSlider slider;
        slider.setLabel("Highlights");
        slider.setValueFormat(c.format);
        slider.setShowsPlusSign(c.plus);
        slider.setMaxValue(c.max);
        slider.setTextWidth(c.textWidth);
        slider.maximizeSliderRange();
        VXSliderView* v = slider.sliderView();
        v->layoutIfNeeded();
        const auto& m = v->model();
        // Repeats the layout's choice between the measured label and the fixed width. In the last
        // case this is 100, which makes the title 107 wide.
        const double tw = c.textWidth == VXSliderView::kUnsetTextWidth ? textWidth(v->titleFont(), "Highlights") : c.textWidth;
        EXPECT_EQ(m.titleFrame.width(), std::floor(tw + 7)) << c.widest;
        // Value and title use the same rule: 7 is added to the text's width and the sum is rounded
        // down, so 30.6 becomes 37.
        const double vw = std::floor(textWidth(v->disabledValueLabel()->font(), c.widest) + 7);
        EXPECT_EQ(m.editableFrame.width(), vw) << c.widest;
        // The display field and the highlight lose what the field lost.
        EXPECT_EQ(v->displayFrame().width(), vw) << c.widest;
        EXPECT_EQ(v->valueBackgroundFrame().width(), vw - 2) << c.widest;
        expectChained(*v);
        // Laid out again, it stays as it is.
        const QRectF body = m.bodyFrame;
        // Forces a second pass over frames that are already reduced. A layout that subtracted the
        // difference again would move the track each time.
        v->setNeedsLayout();
        v->layoutIfNeeded();
        EXPECT_EQ(m.bodyFrame, body) << c.widest;
    }
}

// A slider first laid out too narrow for its track, then widened, shows its
// value where it belongs (a table cell is laid out before it has its width).
TEST(VXSliderLayout, AThumbSqueezedOutOfItsTrackComesBackToItsValue) {
    // The values put the thumb at the end, inside and at the start of the track, since each may be
    // squeezed in a different way.
    for (double value : {100.0, 60.0, 0.0}) {
        VXSlider slider;
        slider.setLabel("Opacity");
        slider.setMinValue(0);
        slider.setMaxValue(100);
        slider.setDefaultValue(100);
        slider.setShowsPlusSign(false);
        slider.maximizeSliderRange();
        slider.setValue(value);
        VXSliderView* v = slider.sliderView();
        // At 24 points the title and value alone need more than the whole width, so no room is
        // left for the track.
        slider.resize(24, slider.height());
        v->layoutIfNeeded();
        slider.resize(184, slider.height());
        v->layoutIfNeeded();
        const auto& m = v->model();
        // On a very short track one point would be a large share of the range, and the tolerance
        // of 0.02 below would mean little.
        ASSERT_GT(m.workWidth(), 50);
        // The thumb's place is compared as a share of the track: 60 of 100 must come back near
        // 0.6, give or take the rounding to points.
        EXPECT_NEAR(m.sliderValue(), value / 100, 0.02) << value;
        // The value has to be exact. Squeezing the thumb must not be written back as if the user
        // had moved it.
        EXPECT_EQ(m.value(), value);
    }
}

TEST(VXSliderLayout, BodyOnlyAndATitleSizedToItsText) {
    VXSlider slider;
    slider.setLabel("Zoom");
    slider.setShowOnlyBody(true);
    VXSliderView* v = slider.sliderView();
    v->layoutIfNeeded();
    const auto& m = v->model();
    EXPECT_EQ(m.titleFrame.width(), 0);
    EXPECT_EQ(m.editableFrame.width(), 0);
    EXPECT_EQ(v->displayFrame().width(), 0);
    EXPECT_EQ(v->valueBackgroundFrame().width(), 0);
    // The track spans the view but for 5 points at either end, as title and value have no width
    // left.
    EXPECT_EQ(m.bodyFrame.x(), 5);
    EXPECT_EQ(m.bodyFrame.right(), slider.width() - 5);
    // Neither the hidden title nor the value answers a click.
    EXPECT_FALSE(m.onTitle(QPointF(2, 10)));
    // This point lies 2 points from the right edge, where the value would be in the full layout. A
    // click there must not start editing.
    EXPECT_FALSE(m.onEditable(QPointF(slider.width() - 2, 10)));

    VXSlider fit;
    fit.setLabel("Tint");
    fit.setSizeToFit(true);
    EXPECT_TRUE(fit.sizeToFit());
    fit.sliderView()->layoutIfNeeded();
    // The title takes the width its own label asks for. Tint is short, so that is less than the
    // file's title width and the track begins further left.
    EXPECT_EQ(fit.sliderView()->model().titleFrame.width(), fit.sliderView()->textLabel()->fittingWidth());
    EXPECT_LT(fit.sliderView()->model().titleFrame.width(), VXSliderView::kTitleWidth);
    expectChained(*fit.sliderView());
}

TEST(VXSliderLayout, LabelOffsetsMoveTheTitleAndTheValue) {
    VXSlider slider;
    VXSliderView* v = slider.sliderView();
    v->layoutIfNeeded();
    // Both frames are copied, because the setters below change the originals.
    const QRectF title = v->model().titleFrame;
    const QRectF background = v->valueBackgroundFrame();
    slider.setTextLabelOffset(QPointF(-4, 1));
    // The offset is subtracted: (-4, 1) moves the title by (4, -1). It takes effect at once,
    // without a new layout.
    EXPECT_EQ(v->model().titleFrame.topLeft(), title.topLeft() + QPointF(4, -1));
    slider.setValueLabelOffset(QPointF(-6, 1.5));
    // The highlight grows by the y offset at both its upper and lower edge, so 1.5 adds 3.
    EXPECT_EQ(v->valueBackgroundFrame().height(), background.height() + 3);
    // The x offset of the value is checked after a fresh layout, since it is part of the chain
    // from track to field.
    v->setNeedsLayout();
    v->layoutIfNeeded();
    // The field sits by the offset past its place; the highlight keeps to the track.
    EXPECT_DOUBLE_EQ(v->model().editableFrame.x(), v->model().bodyFrame.right() + 3 - 6);
    // Adding 6 cancels the offset of -6. With the track ending at 200 the field begins at 197 and
    // the highlight at 205, where it would be without any offset.
    EXPECT_DOUBLE_EQ(v->valueBackgroundFrame().x(), v->model().editableFrame.x() + 2 + 6);
    EXPECT_EQ(slider.textLabelOffset(), QPointF(-4, 1));
    EXPECT_EQ(slider.valueLabelOffset(), QPointF(-6, 1.5));
}

TEST(VXSliderLayout, ThePartsAreViewsThatFollowTheModel) {
    VXSlider slider;
    slider.setValue(50);
    slider.show();
    VXSliderView* v = slider.sliderView();
    const auto& m = v->model();
    // The view reaches kImageY further down than the thumb itself, while the upper edges agree: y
    // is lowered and the height raised by the same amount.
    EXPECT_EQ(v->thumbView()->modelFrame(),
              QRectF(m.thumbX, m.thumbY - VXSliderThumbView::kImageY, m.thumbWidth, m.thumbHeight + VXSliderThumbView::kImageY));
    EXPECT_EQ(v->bodyView()->modelFrame(), m.bodyFrame);
    EXPECT_EQ(v->bodyView()->workFrame().x(), m.workX());
    EXPECT_EQ(v->bodyView()->workFrame().width(), m.workWidth());
    EXPECT_DOUBLE_EQ(v->bodyView()->sliderValue(), m.sliderValue());
    // No default value was set here, so a new slider has its default in the middle of its range.
    EXPECT_DOUBLE_EQ(v->bodyView()->sliderDefaultValueNormalized(), 0.5);
    EXPECT_EQ(v->disabledValueLabel()->stringValue(), "+ 50");

    // The thumb view shows the hold; the highlight shows the hover.
    const QPointF c = m.thumbFrame().center();
    WidgetEvents::press(v, c);
    EXPECT_TRUE(v->thumbView()->isHighlighted());
    WidgetEvents::move(v, c + QPointF(10, 0), Qt::LeftButton);
    // Checked during the drag, so the thumb view must follow each move and not just the release.
    EXPECT_EQ(v->thumbView()->modelFrame().x(), m.thumbX);
    WidgetEvents::release(v, c + QPointF(10, 0));
    EXPECT_FALSE(v->thumbView()->isHighlighted());
    // The press and drag alone do not light the highlight; it waits for the pointer to enter.
    EXPECT_EQ(v->valueBackgroundView()->alphaValue(), 0.0);
    WidgetEvents::enter(v, c);
    EXPECT_EQ(v->valueBackgroundView()->alphaValue(), 1.0);
    EXPECT_EQ(v->valueBackgroundView()->color(), v->valueBackgroundColor());
    EXPECT_EQ(v->textLabel()->textColor(), QColor(Qt::white));
    WidgetEvents::leave(v);
    EXPECT_EQ(v->textLabel()->textColor(), QColor(117, 117, 117));
}

TEST(VXSliderLayout, TextSettingsReachEveryTextField) {
    VXSlider slider;
    VXSliderView* v = slider.sliderView();
    EXPECT_TRUE(slider.enableShadow());
    EXPECT_TRUE(v->textLabel()->hasShadow());
    slider.setEnableShadow(false);
    EXPECT_FALSE(v->textLabel()->hasShadow());
    EXPECT_FALSE(v->disabledValueLabel()->hasShadow());
    // This call switches the shadow on although it was turned off just before. Code that wants the
    // light look without a shadow has to disable the shadow after this call.
    slider.setInvertColors(false);  // the light look brings the shadow back
    EXPECT_TRUE(v->disabledValueLabel()->hasShadow());
    slider.setInvertColors(true);
    EXPECT_FALSE(v->textLabel()->hasShadow());
    EXPECT_EQ(v->textLabel()->textColor(), QColor(Qt::black));

    QFont font = slider.titleFont();
    font.setPixelSize(15);
    // One setter serves the title, the value label and the edit field, so the value does not
    // change its look when editing starts.
    slider.setTitleFont(font);
    EXPECT_EQ(v->disabledValueLabel()->font().pixelSize(), 15);
    EXPECT_EQ(v->editableField()->font().pixelSize(), 15);
    EXPECT_EQ(slider.titleFont().pixelSize(), 15);

    slider.setValueLabelAlignment(Qt::AlignHCenter);
    EXPECT_EQ(slider.valueLabelAlignment(), Qt::AlignHCenter);
    EXPECT_EQ(v->disabledValueLabel()->alignment(), Qt::AlignHCenter);
}

TEST(VXSliderLayout, TheFineTuneCursorLiesOverTheValueOnly) {
    VXSlider slider;
    slider.show();
    VXSliderView* v = slider.sliderView();
    v->resetCursorRects();
    const auto& m = v->model();
    const QPointF onValue = m.editableFrame.center();
    const QPointF onTrack(m.bodyFrame.x() + 20, m.bodyFrame.center().y());
    // cursorAt gives an empty result where no cursor is laid, as over the track below, so this is
    // asserted before the result is dereferenced.
    ASSERT_TRUE(v->cursorAt(onValue));
    EXPECT_EQ(v->cursorAt(onValue)->shape(), Qt::SizeHorCursor);
    EXPECT_FALSE(v->cursorAt(onTrack));
    // The cursor lookup alone changes nothing on the widget; a move event applies the cursor found
    // under the pointer.
    WidgetEvents::move(v, onValue);
    EXPECT_EQ(v->cursor().shape(), Qt::SizeHorCursor);

    // A held thumb shows the sliding cursor everywhere.
    slider.setSlidingCursor(Qt::ClosedHandCursor);
    const QPointF c = m.thumbFrame().center();
    WidgetEvents::press(v, c);
    // There is no resetCursorRects between the press and this check, so taking hold of the thumb
    // must switch the cursor by itself. The release must likewise bring the old one back.
    EXPECT_EQ(v->cursorAt(onValue)->shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(v->cursorAt(onTrack)->shape(), Qt::ClosedHandCursor);
    WidgetEvents::release(v, c);
    EXPECT_EQ(v->cursorAt(onValue)->shape(), Qt::SizeHorCursor);

    // Without fine-tuning the arrow is everywhere; a disabled slider has none.
    slider.setFineTuneEnabled(false);
    // After a change of settings the cursor areas are rebuilt here before they are read.
    v->resetCursorRects();
    EXPECT_EQ(v->cursorAt(onTrack)->shape(), Qt::ArrowCursor);
    slider.setSliderEnabled(false);
    v->resetCursorRects();
    EXPECT_FALSE(v->cursorAt(onValue));
}

namespace {
using Tables = vx::test::LanguageTables;
}  // namespace

TEST(VXSlider, ALocalizedLabelWidensTheIntrinsicSizeByItsExtraWidth) {
    Tables tables;
    tables.write("Localizable.zz.strings", "\"Grain\" = \"Grain Grain Grain\";\n");
    vx::Localization::setLanguage("zz");
    VXSlider slider;
    // Taken before the key is set, so it is the size without any extra width.
    const QSizeF before = slider.intrinsicContentSize();
    slider.setKeyForLocalizedLabel("Grain");
    const QFont font = slider.titleFont();
    // The key doubles as the English text, and the extra is what the translation needs beyond it.
    const double extra = textWidth(font, "Grain Grain Grain") - textWidth(font, "Grain");
    EXPECT_GT(extra, 20);
    EXPECT_DOUBLE_EQ(slider.additionalWidth(), extra);
    EXPECT_DOUBLE_EQ(slider.intrinsicContentSize().width(), before.width() + extra);
    EXPECT_EQ(slider.intrinsicContentSize().height(), before.height());
    // Layouts get the file's width plus the extra, however wide the slider is now.
    slider.resize(500, slider.height());
    // sizeHint works in whole numbers, so the sum is rounded up to leave room for the last
    // fraction. It starts from kWidth and not from the current 500, or a widened slider would keep
    // asking for its present width.
    EXPECT_EQ(slider.sizeHint().width(), int(std::ceil(VXSliderView::kWidth + extra)));
    EXPECT_EQ(slider.label(), "Grain Grain Grain");
    EXPECT_EQ(slider.keyForLocalizedLabel(), "Grain");
    // The same key again measures nothing anew.
    vx::Localization::setLanguage("en");
    // Setting the key it already has returns without a new lookup, so the old translation stays
    // although the language is now English. A change of language reaches the label only with a
    // different key.
    slider.setKeyForLocalizedLabel("Grain");
    EXPECT_DOUBLE_EQ(slider.additionalWidth(), extra);
    EXPECT_EQ(slider.label(), "Grain Grain Grain");
    // English needs no extra width.
    slider.setKeyForLocalizedLabel("Noise");
    EXPECT_EQ(slider.additionalWidth(), 0);
    // Unlike sizeHint, the intrinsic size starts from the slider's present width, which the resize
    // above made 500.
    EXPECT_EQ(slider.intrinsicContentSize(), QSizeF(500, before.height()));
}

TEST(VXSlider, TheSliderViewComesFromItsInterfaceFile) {
    auto& registry = InterfaceRegistry::shared();
    ASSERT_TRUE(registry.hasInterface("VXSliderView"));
    // Earlier tests may have loaded the interface already, so the check is for one more load and
    // not for a total.
    const int loads = registry.loadCount("VXSliderView");
    VXSlider slider;
    EXPECT_EQ(registry.loadCount("VXSliderView"), loads + 1);
    EXPECT_EQ(slider.sliderView()->parentWidget(), &slider);
    EXPECT_EQ(slider.height(), int(VXSliderView::kHeight));
}

TEST(VXSliderCell, KnobRectAndBar) {
    // Sizes are cached for the whole process, so whatever an earlier test caused to be read has to
    // be dropped before the images are set.
    VXSliderCell::forgetImageSizes();
    vx::test::WidgetTestEnvironment::skins()->setImage("slider_thumb", {13, 11}, Qt::white);
    vx::test::WidgetTestEnvironment::skins()->setImage("amount_slider_center", {1, 7}, Qt::white);
    EXPECT_EQ(VXSliderCell::knobSize(), QSizeF(13, 11));
    // x = round(p * (w - 12 - knob width)) + 6, centred in the knob area.
    EXPECT_EQ(VXSliderCell::knobRect(0, 0, 100, 212, 21), QRectF(6, 5, 13, 11));
    // The free way is 212 - 12 - 13 = 187. Half of it is 93.5, which rounds to 94, and adding 6
    // gives 100. The y is (21 - 11) / 2 = 5.
    EXPECT_EQ(VXSliderCell::knobRect(50, 0, 100, 212, 21), QRectF(100, 5, 13, 11));
    // At the maximum the knob has gone the whole 187 points, so it starts at 193 and ends at 206,
    // 6 points before the right edge.
    EXPECT_EQ(VXSliderCell::knobRect(100, 0, 100, 212, 21), QRectF(193, 5, 13, 11));
    // Minimum and maximum are equal, so the share cannot be found by dividing by the range.
    EXPECT_EQ(VXSliderCell::knobRect(5, 5, 5, 212, 21).x(), 6);  // a zero range sits at the start
    // The bar keeps the full width and takes the image's height of 7, centred in 21: (21 - 7) / 2
    // = 7.
    EXPECT_EQ(VXSliderCell::barRect(QRectF(0, 0, 200, 21), 21), QRectF(0, 7, 200, 7));
    // Read once per process: changed images keep the sizes first read.
    vx::test::WidgetTestEnvironment::skins()->setImage("slider_thumb", {20, 20}, Qt::white);
    EXPECT_EQ(VXSliderCell::knobSize(), QSizeF(13, 11));
    // Drops the 13 by 11 size, so later tests read the images that are set by then.
    VXSliderCell::forgetImageSizes();
}
