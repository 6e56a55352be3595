// The slider's behaviour without widgets: every gesture's states and actions,
// the value and thumb arithmetic, the texts and typed values; and the value
// formatters.

#include "ui/toolkit/slider/VXSliderModel.h"
#include "ui/toolkit/text/VXFloatQuaterFormatter.h"
#include "ui/toolkit/text/VXIntegerFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vx::ui;

namespace {

// A 300 x 22 slider: title 0..60, track 65..267 (work frame 66, width 200),
// editable value field 270..300, thumb 12 x 12.
struct Slider {
    VXSliderModel m;
    std::string log;
    // Counted apart, so that a gesture which hides the pointer and does not show it again leaves
    // the two numbers unequal.
    int hides = 0, shows = 0;
    QPointF warpedTo;

    // The geometry is set before the value, because placing the thumb needs the track: 0.5 of the
    // 200-wide work frame is x 166, and half the 12-wide thumb less gives a thumbX of 160. A press
    // at 166 therefore hits the thumb's centre. The callbacks hold this object's address, so a
    // Slider must stay where it was built.
    Slider() {
        m.viewBounds = QRectF(0, 0, 300, 22);
        m.titleFrame = QRectF(0, 0, 60, 22);
        m.bodyFrame = QRectF(65, 5, 202, 12);
        m.editableFrame = QRectF(270, 0, 30, 22);
        m.thumbWidth = 12;
        m.thumbHeight = 12;
        m.thumbY = 5;
        m.setSliderValue(0.5);
        m.callbacks.stateChanged = [this](VXSliderGestureState s) { log += std::to_string(int(s)); };
        m.callbacks.action = [this] { log += "A"; };
        m.callbacks.pointerHidden = [this](bool hidden) { ++(hidden ? hides : shows); };
        m.callbacks.warpPointer = [this](QPointF p) { warpedTo = p; };
    }
    // Steps of a gesture; the log gets a space between them.
    void down(double x, int clicks = 1, double gx = 0) { step([&] { m.mouseDown({x, 10}, {gx, 500}, clicks); }); }
    // gx is the pointer's x on the screen, at a fixed screen y of 500. Fine-tuning is measured by
    // it and not by x, so the other gestures can leave it at 0.
    void drag(double x, double gx = 0) { step([&] { m.mouseDragged({x, 10}, {gx, 500}); }); }
    void up(double x, int clicks = 1) { step([&] { m.mouseUp({x, 10}, clicks); }); }
    void key(char c) { step([&] { m.keyDown(QChar(c)); }); }
    void keyUp(char c) { step([&] { m.keyUp(QChar(c)); }); }
    // The space is added only once something has been logged. A step that logs nothing can still
    // leave a stray space behind, which trimmed() takes out.
    void step(const std::function<void()>& f) {
        if (!log.empty()) log += " ";
        f();
    }
    // Strips both ends and folds runs of spaces into one, so silent steps vanish from the result:
    // a press, a drag that logs nothing and a release would read "1A 4A0". An expected text
    // therefore cannot show that a silent step took place.
    std::string trimmed() const {
        std::string s = log;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        std::string out;
        for (char c : s)
            if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
        while (!out.empty() && out.front() == ' ') out.erase(out.begin());
        return out;
    }
};

// expected is the trimmed log: a digit for each posted state, A for each action, a space between
// steps. "1A 4A0" is a press that posts 1 and acts, then a release that posts 4, acts and goes
// back to 0.
struct GestureRow {
    const char* name;
    std::function<void(Slider&)> gesture;
    const char* expected;
};

}  // namespace

// In a drag the state is posted before its action, so the receiver of the action already sees the
// new state. The return to 0 has no action of its own.
TEST(VXSliderModel, EveryGesturePostsItsStatesAndActionsInOrder) {
    const std::vector<GestureRow> rows = {
        {"thumb press and drag", [](Slider& s) { s.down(166); s.drag(170); s.drag(180); s.up(180); }, "1A 2A 3A 4A0"},
        {"thumb press without drag", [](Slider& s) { s.down(166); s.up(166); }, "1A 4A0"},
        {"track click at a new value", [](Slider& s) { s.down(116); s.up(116); }, "2A 4A0"},
        {"track click at a new value, then a drag", [](Slider& s) { s.down(116); s.drag(120); s.up(120); }, "2A 3A 4A0"},
        {"track click at the current value",
         [](Slider& s) {
             // At -100 a 12-wide thumb would span 60 to 72 and take the press at 69.5 as a press
             // on the thumb. With a width of 1 the press lands on the track, 3.5 points in, where
             // it snaps to -100: the value the slider already has, so nothing is posted.
             s.m.thumbWidth = 1;
             s.m.setValue(-100);
             s.down(69.5);
             s.up(69.5);
         },
         ""},
        {"track click at the current value, then a drag",
         [](Slider& s) {
             s.m.thumbWidth = 1;
             s.m.setValue(-100);
             // The silent click still starts a gesture: the drag that follows goes straight to 3,
             // with no 2 before it.
             s.down(69.5);
             s.drag(75);
             s.up(75);
         },
         "3A 4A0"},
        {"double click on the thumb away from the default",
         [](Slider& s) {
             // At 50 the thumb's centre is 66 + 0.75 * 200 = 216, which is where the presses go.
             // The second release puts the default back, a change of its own inside the gesture,
             // so 4 is posted twice; an observer of the states must cope with that.
             s.m.setValue(50);
             s.down(216);
             s.up(216);
             s.down(216, 2);
             s.up(216, 2);
         },
         "1A 4A0 1A 2A4A4A0"},
        {"double click on the thumb at the default",
         [](Slider& s) { s.down(166); s.up(166); s.down(166, 2); s.up(166, 2); }, "1A 4A0 1A A4A0"},
        {"double click on the title away from the default",
         [](Slider& s) {
             // The first click on the title logs nothing; only the double click resets the value.
             // The title has no press state, so the log starts with 2 and not with 1.
             s.m.setValue(50);
             s.down(30);
             s.up(30);
             s.down(30, 2);
             s.up(30, 2);
         },
         "2A4A4A0"},
        {"double click on the title at the default", [](Slider& s) { s.down(30); s.up(30); s.down(30, 2); s.up(30, 2); }, "A"},
        {"step key held", [](Slider& s) { s.key('+'); s.key('+'); s.keyUp('+'); }, "2A3 A3 4A0"},
        {"fine-tune drag away from the default",
         [](Slider& s) {
             s.m.setValue(50);
             // The press in the value field is silent, as it may still turn out to be a plain
             // click. The first drag then posts both 2 and 3, and later drags only act.
             s.down(280, 1, 1000);
             s.drag(285, 1005);
             s.drag(290, 1010);
             s.up(290);
         },
         "2A3A A 4A0"},
        {"fine-tune drag starting at the default",
         [](Slider& s) {
             // Starting from the default takes one drag more: the first posts 2 and acts twice,
             // and the second posts 2 again before going on to 3.
             s.down(280, 1, 1000);
             s.drag(285, 1005);
             s.drag(290, 1010);
             s.drag(295, 1015);
             s.up(295);
         },
         "2AA 2A3A A 4A0"},
        {"typed value that differs",
         [](Slider& s) {
             s.m.beginTextEditing();
             // A typed value is a change without an end state: 2, one action, then 0. Code that
             // waits for a 4 does not hear of it.
             s.m.endTextEditing("12");
         },
         "2A0"},
        {"typed value equal to the current one, empty, a minus, Escape",
         [](Slider& s) {
             // The slider stands at 0, so "0" is no change, while an empty text and a lone minus
             // are no numbers. All three end the editing without a word.
             for (const char* typed : {"0", "", "-"}) {
                 s.m.beginTextEditing();
                 s.m.endTextEditing(typed);
             }
             s.m.beginTextEditing();
             s.m.cancelTextEditing();
         },
         ""},
        {"setValue from other code", [](Slider& s) { s.m.setValue(42); }, ""},
    };
    for (const auto& row : rows) {
        Slider s;
        row.gesture(s);
        EXPECT_EQ(s.trimmed(), row.expected) << row.name;
        // Whatever the gesture was, the model must be back at rest, or the next press would start
        // from a stale state.
        EXPECT_EQ(s.m.state(), VXSliderGestureState::Idle) << row.name;
        EXPECT_EQ(s.hides, s.shows) << row.name << ": the pointer must be shown again";
    }
}

TEST(VXSliderModel, TrackClicksSnapNearTheEndsAndKeepTheMiddleUnrounded) {
    struct Case {
        double offset;
        double expected;
    };
    // The offset counts in whole points: 196.9 becomes 196, and 196 / 200 = 0.98 gives 96. Near
    // the ends the click snaps instead: 3.9 would give -97 and 197 would give 97, but they give
    // -100 and 100.
    for (const Case c : {Case{3.9, -100}, Case{196.9, -100 + 0.98 * 200}, Case{197, 100}, Case{100.5, 0}, Case{151, 51}}) {
        Slider s;
        // It also keeps the thumb clear of the clicks: at -7 it spans 153 to 165, while at 0 it
        // would span 160 to 172 and catch the click at 166.5.
        s.m.setValue(-7);  // away from every expected value
        s.down(66 + c.offset);
        EXPECT_DOUBLE_EQ(s.m.value(), c.expected) << c.offset;
    }
    Slider s;
    s.m.minValue = 0;
    s.m.maxValue = 1;
    s.m.setValue(0.2);
    // 101 / 200 = 0.505 tells the two behaviours apart, since whole numbers would make it 1 and
    // quarters 0.5.
    s.down(66 + 101);
    EXPECT_DOUBLE_EQ(s.m.value(), 0.505) << "a click value is not rounded by the format";
}

TEST(VXSliderModel, SetValueClampsAndIgnoresTinyOrNonNumberChanges) {
    Slider s;
    s.m.setValue(150);
    EXPECT_EQ(s.m.value(), 100);
    // The thumb's centre may reach the end of the work frame: 66 + 200 - 6 = 260. A drag stops one
    // point earlier.
    EXPECT_EQ(s.m.thumbX, 260);
    s.m.setValue(100.01);
    EXPECT_EQ(s.m.value(), 100);
    // A NaN is ignored, whereas the infinity below is clamped to the minimum like any other number
    // that is too low.
    s.m.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s.m.value(), 100);
    s.m.setValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.m.value(), -100);
    EXPECT_EQ(s.m.thumbX, 60);
    EXPECT_EQ(s.log, "");

    // Without a case of its own, the fraction (value - min) / (max - min) would be 0 / 0 here.
    Slider zero;  // a zero range puts the thumb at the start
    zero.m.minValue = zero.m.maxValue = 5;
    zero.m.setValue(9);
    EXPECT_EQ(zero.m.value(), 5);
    EXPECT_EQ(zero.m.sliderValue(), 0);
}

TEST(VXSliderModel, DraggedValuesAreRoundedByTheFormat) {
    for (int format : {0, 1}) {
        Slider s;
        s.m.setValueFormat(format);
        s.down(166);
        // One point of track is one unit of value here, so steps of 0.37 keep landing between the
        // whole and quarter values.
        for (double x = 166; x < 200; x += 0.37) {
            s.drag(x);
            const double v = s.m.value();
            const double unit = format == 1 ? 0.25 : 1.0;
            ASSERT_EQ(std::fmod(std::fabs(v), unit), 0) << v;
        }
        s.up(200);
    }
}

TEST(VXSliderModel, APointerPastTheEndMustComeBackBeforeTheThumbMoves) {
    Slider s;
    s.down(166);
    s.drag(366);  // far past the right end
    // The drag's right limit: work end - (floor(thumb width / 2) + 1).
    const double end = 66 + 200 - 7;
    EXPECT_EQ(s.m.thumbX, end);
    // The thumb can travel 259 - 160 = 99 points, so the pointer left the range at 166 + 99 = 265.
    // At 295 and 275 it is still beyond that and the thumb stays; at 264 it is one point inside,
    // and the thumb follows by one.
    const double edge = 366 - (366 - 166 - (end - 160));  // where the pointer left the range
    s.drag(edge + 30);
    EXPECT_EQ(s.m.thumbX, end);
    s.drag(edge + 30 - 20);
    EXPECT_EQ(s.m.thumbX, end);
    s.drag(edge + 30 - 31);
    EXPECT_EQ(s.m.thumbX, end - 1);
    // Drags that leave the thumb where it is still post 3 and act.
    EXPECT_EQ(s.trimmed(), "1A 2A 3A 3A 3A");
}

TEST(VXSliderModel, AHeldStepKeyStopsAtTheEndAndStillSends) {
    Slider s;
    s.m.setValue(90);
    std::vector<double> values;
    // Replaces the logging action, so that the values are caught as the receiver would read them.
    s.m.callbacks.action = [&] { values.push_back(s.m.value()); };
    s.m.keyDown('+');
    s.m.keyDown('+');
    s.m.keyDown('+');
    // Each press adds 5. The third is held at 100 and changes nothing, yet the action is still
    // sent.
    EXPECT_EQ(values, (std::vector<double>{95, 100, 100}));
    s.m.keyUp('+');
    EXPECT_EQ(s.m.state(), VXSliderGestureState::Idle);
    // False tells the caller that the key was not used.
    EXPECT_FALSE(s.m.keyDown('x'));
}

TEST(VXSliderModel, ADisabledSliderIgnoresThePointerAndTheKeys) {
    Slider s;
    s.m.enabled = false;
    s.down(116);
    s.drag(140);
    s.up(140);
    EXPECT_FALSE(s.m.keyDown('+'));
    EXPECT_EQ(s.m.value(), 0);
    EXPECT_EQ(s.trimmed(), "");
}

TEST(VXSliderModel, TypedValuesAreLimitedToTheRangeAndNeverNonNumbers) {
    struct Case {
        const char* typed;
        double value;
        const char* log;
    };
    // Numbers out of range are clamped, with spaces around them allowed. Infinity, NaN, a number
    // too large for a double and plain words are refused, and the value stays at -5. This is
    // stricter than setValue(), which clamps an infinity.
    for (const Case c : {Case{"250", 100, "2A0"}, Case{"-1e9", -100, "2A0"}, Case{" 12 ", 12, "2A0"}, Case{"inf", -5, ""},
                         Case{"nan", -5, ""}, Case{"1e999", -5, ""}, Case{"abc", -5, ""}}) {
        Slider s;
        s.m.setValue(-5);
        s.m.beginTextEditing();
        s.m.endTextEditing(c.typed);
        EXPECT_EQ(s.m.value(), c.value) << c.typed;
        EXPECT_EQ(s.trimmed(), c.log) << c.typed;
        EXPECT_FALSE(s.m.isEditing());
    }
    Slider s;
    s.m.setValue(-5);
    s.m.beginTextEditing();
    s.m.cancelTextEditing();
    EXPECT_EQ(s.m.value(), -5);
    EXPECT_EQ(s.m.displayText(), "- 5");
    s.m.valueEditingEnabled = false;
    EXPECT_FALSE(s.m.beginTextEditing());
}

TEST(VXSliderModel, ValueTexts) {
    struct Case {
        int format;
        bool plus;
        float value;
        const char* display;
        const char* editable;
    };
    // The display text sets the sign apart with a space; the editable text has no space and no
    // plus, ready to be typed over. Zero has no sign. 12.5 rounds up to 13, and 2.3 goes to the
    // nearest quarter, 2.25.
    for (const Case c : {Case{0, true, -5, "- 5", "-5"}, Case{0, true, 5, "+ 5", "5"}, Case{0, false, 5, "5", "5"},
                         Case{0, true, 0, "0", "0"}, Case{1, true, 2.3f, "+ 2.25", "2.25"}, Case{0, true, 12.5f, "+ 13", "13"}}) {
        VXSliderModel m;
        m.setValueFormat(c.format);
        m.showsPlusSign = c.plus;
        m.setLabelValue(c.value);
        EXPECT_EQ(m.displayText(), c.display) << c.value;
        EXPECT_EQ(m.editableText(), c.editable) << c.value;
    }
}

TEST(VXSliderModel, TheFillStartsAtTheDefault) {
    struct Case {
        double min, max, def, start;
    };
    // With a negative minimum the start is (default - min) / (max - min): 50 / 200 = 0.25 for
    // -50..150. A positive minimum is not subtracted: 10..400 with a default of 250 gives 250 /
    // 400 = 0.625, not 240 / 390. An empty range gives 0.
    for (const Case c : {Case{0, 100, 50, 0.5}, Case{10, 400, 250, 0.625}, Case{-100, 100, 0, 0.5}, Case{-100, 100, -100, 0},
                         Case{-50, 150, 0, 0.25}, Case{0, 0, 5, 0}}) {
        VXSliderModel m;
        m.minValue = c.min;
        m.maxValue = c.max;
        m.defaultValue = c.def;
        EXPECT_DOUBLE_EQ(m.fillStart(), c.start) << c.min << ".." << c.max << " default " << c.def;
    }
}

TEST(VXSliderModel, FineTuneStepsAreFractionsOfAPointAndThePointerReturns) {
    Slider s;
    s.m.setValue(50);
    const double x0 = s.m.thumbX;
    s.down(280, 1, 1000);
    s.drag(285, 1003);
    EXPECT_EQ(s.hides, 1);
    // Three points on the screen move the thumb by 1.5 / 3 = 0.5 points.
    EXPECT_DOUBLE_EQ(s.m.thumbX, x0 + 300.0 / 200 / 3);
    EXPECT_EQ(s.warpedTo, QPointF(1003, 500));
    s.drag(285, 1003);  // the warp's own move: no delta, no change
    EXPECT_DOUBLE_EQ(s.m.thumbX, x0 + 0.5);
    // Steps are measured from the last screen position, not from the press: 1000 - 1003 takes back
    // exactly the half point gained.
    s.drag(280, 1000);
    EXPECT_DOUBLE_EQ(s.m.thumbX, x0);
    s.m.abandonGesture();
    EXPECT_EQ(s.shows, 1) << "a view that goes away mid fine-tune shows the pointer again";
}

TEST(SliderFormatters, ConvertRoundAndCheckPartialText) {
    EXPECT_EQ(VXIntegerFormatter::objectValue("12.6"), 13.0f);
    // Halves round away from zero; rounding to even, or adding a half and taking the floor, would
    // give 0 here.
    EXPECT_EQ(VXIntegerFormatter::objectValue("-0.5"), -1.0f);
    EXPECT_EQ(VXIntegerFormatter::objectValue("  7 "), 7.0f);
    EXPECT_EQ(VXFloatQuaterFormatter::objectValue("12.6"), 12.5f);
    // 12.13 * 4 = 48.52 rounds to 49 quarters, which is 12.25.
    EXPECT_EQ(VXFloatQuaterFormatter::objectValue("12.13"), 12.25f);
    EXPECT_EQ(VXIntegerFormatter::stringForObjectValue("12.6"), "13");
    EXPECT_EQ(VXFloatQuaterFormatter::stringForObjectValue("2.3"), "2.25");
    for (const char* bad : {"", "a", "1 2", "inf", "nan", "1e999", "12x"}) {
        EXPECT_FALSE(VXIntegerFormatter::objectValue(bad)) << bad;
        EXPECT_FALSE(VXFloatQuaterFormatter::objectValue(bad)) << bad;
        // The string must be null and not merely empty, so that a caller can tell a failed
        // conversion from an empty text.
        EXPECT_TRUE(VXIntegerFormatter::stringForObjectValue(bad).isNull()) << bad;
    }
    // Partial text is what may stand in the field while typing, so an empty text and a lone minus
    // pass although neither converts to a number.
    for (const char* ok : {"", "-", "1", "1.2", "-3.75"}) EXPECT_TRUE(VXFloatQuaterFormatter::isPartialStringValid(ok)) << ok;
    for (const char* no : {"1.2.3", "a", " 1", "--", "inf"}) EXPECT_FALSE(VXFloatQuaterFormatter::isPartialStringValid(no)) << no;
    for (const char* ok : {"", "-", "12", "-40"}) EXPECT_TRUE(VXIntegerFormatter::isPartialStringValid(ok)) << ok;
    // This check is stricter than the conversion: objectValue() takes "12.6" and skips outer
    // spaces, but a point or a space may not be typed.
    for (const char* no : {"1.2", "1e3", " 1", "a"}) EXPECT_FALSE(VXIntegerFormatter::isPartialStringValid(no)) << no;
    EXPECT_EQ(VXIntegerFormatter::errorDescription(), QString::fromUtf8("Couldn\u2019t convert to float"));
}
