// The curve editor with a few knots, and the slider in its states: idle, at the default, highlighted, held and
// dragged, with grade, disabled, a colour slider, quarters, and a value typed.

#include "tools/screens/ScreenRegistry.h"
#include "ui/toolkit/curve/VXCurveView.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderView.h"

#include <QLabel>
#include <QLineEdit>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// A dark board with one slider per row. Rows are 34 apart: the caption takes 12 from y = 8 and the
// slider starts at y = 20, so row 2 has its caption at 76 and its slider at 88.
class SliderBoard final : public VXView {
public:
    SliderBoard(int w, int h) {
        resize(w, h);
        setBackgroundColor(QColor(46, 46, 46));
    }
    // The board is the parent of the label and the slider and deletes both. The returned pointer
    // is for setting the slider up while the board exists.
    VXSlider* add(const QString& caption, int row) {
        auto* label = new QLabel(caption, this);
        label->setStyleSheet("color: #b0b0b0; background: transparent; font-size: 10px;");
        label->setGeometry(10, 8 + row * 34, 300, 12);
        auto* slider = new VXSlider(this);
        slider->move(10, 20 + row * 34);
        return slider;
    }
};

std::unique_ptr<QWidget> sliderStates() {
    // Ten rows of 34 and a margin of 10 make 350. An added row needs a higher count here, or it
    // falls below the edge of the picture.
    auto board = std::make_unique<SliderBoard>(320, 10 * 34 + 10);
    int row = 0;
    auto* idle = board->add("positive value", row++);
    idle->setLabel("Exposure");
    idle->setValue(42);
    // No value is set here, so the slider shows its default.
    auto* atDefault = board->add("at the default", row++);
    atDefault->setLabel("Contrast");
    auto* negative = board->add("negative value, highlighted", row++);
    negative->setLabel("Shadows");
    negative->setValue(-60);
    negative->sliderView()->setHighlighted(true);
    auto* held = board->add("thumb held and dragged (state 3)", row++);
    held->setLabel("Highlights");
    held->setValue(10);
    {
        // The model is driven directly with a press and two drags. No release follows, so the
        // slider is still held when the gallery grabs it.
        auto& m = held->sliderView()->model();
        // The centre is read once, before the press. Both drags are measured from this point and
        // not from the moved thumb, so the pointer ends 40 to the right of the start, not 70.
        const QPointF c = m.thumbFrame().center();
        m.mouseDown(c, c, 1);
        m.mouseDragged(c + QPointF(30, 0), c + QPointF(30, 0));
        m.mouseDragged(c + QPointF(40, 0), c + QPointF(40, 0));
    }
    auto* fromZero = board->add("range 0..100, default 0, with grade", row++);
    fromZero->setLabel("Amount");
    // The range and the default are set before the value, so that 65 is judged against 0..100 and
    // not against the range a new slider starts with.
    fromZero->setMinValue(0);
    fromZero->setMaxValue(100);
    fromZero->setDefaultValue(0);
    fromZero->setValue(65);
    fromZero->setShowGrade(true);
    auto* disabled = board->add("disabled", row++);
    disabled->setLabel("Clarity");
    disabled->setValue(25);
    disabled->setSliderEnabled(false);
    auto* temperature = board->add("colour slider (Temperature)", row++);
    temperature->setLabel("Temperature");
    temperature->setGradientColors({QColor(60, 110, 230), QColor(230, 230, 230), QColor(240, 190, 40)});
    temperature->setValue(30);
    auto* quarters = board->add("quarters format", row++);
    quarters->setLabel("Radius");
    quarters->setValueFormat(1);
    // 12.3 lies between two quarters, 12.25 and 12.5, so the picture shows how this format treats
    // a value that is off its steps.
    quarters->setValue(12.3);
    auto* typing = board->add("value being typed", row++);
    typing->setLabel("Saturation");
    typing->setValue(-5);
    // The field is opened before its text is replaced, and nothing confirms the entry afterwards.
    // The picture therefore shows typing in progress: -12 in the field over a slider that was set
    // to -5.
    typing->sliderView()->beginTextEditing();
    typing->sliderView()->editableField()->setText("-12");
    auto* noPlus = board->add("no plus sign", row++);
    noPlus->setLabel("Opacity");
    noPlus->setShowsPlusSign(false);
    noPlus->setMinValue(0);
    noPlus->setMaxValue(100);
    noPlus->setDefaultValue(100);
    // A positive value is needed here, as a missing plus sign could not be told from a negative
    // one.
    noPlus->setValue(80);
    return board;
}

std::unique_ptr<QWidget> curveEditor() {
    auto view = std::make_unique<VXCurveView>();
    // The pairs rise in both numbers up to (1, 1). The first one starts at 0.04 and not at 0, so
    // the picture also shows what the editor draws before the first knot.
    view->model().setKnots({{0.04, 0}, {0.3, 0.22}, {0.55, 0.6}, {0.8, 0.86}, {1, 1}});
    view->model().setPower(0.45);
    return view;
}

// The layouts: the interface file's, maximized (title and value sized to
// their texts), maximized with a title width, body only, sized to the title,
// offsets, another title font, centred values, light with no shadow, and wider.
std::unique_ptr<QWidget> sliderLayouts() {
    // Wider than the other board, because the last row holds a slider of 400: with 10 on either
    // side that makes 420.
    auto board = std::make_unique<SliderBoard>(420, 10 * 34 + 10);
    int row = 0;
    auto* plain = board->add("interface-file layout, quarters", row++);
    plain->setLabel("Radius");
    plain->setValueFormat(1);
    plain->setMinValue(0);
    plain->setMaxValue(100);
    plain->setDefaultValue(0);
    plain->setValue(12.3);
    auto* maximized = board->add("maximized: title and value sized to their texts", row++);
    maximized->setLabel("Exposure");
    maximized->setValue(42);
    // Called last in the maximized rows, after the label, the range and the value, because the
    // title and the value take their room from those texts.
    maximized->maximizeSliderRange();
    auto* quarters = board->add("maximized, quarters up to 100.00", row++);
    quarters->setLabel("Radius");
    quarters->setValueFormat(1);
    quarters->setMinValue(0);
    quarters->setMaxValue(100);
    quarters->setDefaultValue(0);
    // The same label, format, range and value as in the first row, so the two rows differ by the
    // layout alone.
    quarters->setValue(12.3);
    quarters->maximizeSliderRange();
    auto* textWidth = board->add("maximized with a 100-point title width", row++);
    textWidth->setLabel("Tint");
    textWidth->setGradientColors({QColor(40, 200, 60), QColor(230, 230, 230), QColor(210, 60, 200)});
    // The title width is fixed before the range is maximized, so the body gets what remains beside
    // those 100 points.
    textWidth->setTextWidth(100);
    textWidth->setValue(-20);
    textWidth->maximizeSliderRange();
    auto* body = board->add("body only", row++);
    body->setLabel("Zoom");
    body->setShowOnlyBody(true);
    body->setMinValue(0);
    body->setMaxValue(100);
    body->setDefaultValue(0);
    body->setValue(70);
    auto* fit = board->add("title sized to fit, with grade", row++);
    fit->setLabel("Vibrance");
    fit->setSizeToFit(true);
    fit->setShowGrade(true);
    fit->setValue(35);
    auto* offsets = board->add("title offset (-4, 0), value offset (-6, 0)", row++);
    offsets->setLabel("Shadows");
    offsets->setTextLabelOffset(QPointF(-4, 0));
    offsets->setValueLabelOffset(QPointF(-6, 0));
    offsets->setValue(-35);
    offsets->sliderView()->setHighlighted(true);
    auto* font = board->add("bold 12-pixel title font, values centred", row++);
    // Starts from the slider's own title font and changes only its size and weight, so the family
    // stays that of the toolkit.
    QFont bold = font->titleFont();
    bold.setPixelSize(12);
    bold.setBold(true);
    font->setTitleFont(bold);
    font->setValueLabelAlignment(Qt::AlignHCenter);
    font->setLabel("Clarity");
    font->setValue(8);
    auto* light = board->add("inverted colours on light, no shadow", row++);
    light->setLabel("Opacity");
    light->setInvertColors(true);
    light->setEnableShadow(false);
    light->setMinValue(0);
    light->setMaxValue(100);
    light->setDefaultValue(100);
    light->setValue(80);
    // The board is dark, so the slider gets a light background of its own for the inverted colours
    // to be seen on.
    light->setBackgroundColor(QColor(200, 200, 200));
    auto* wide = board->add("400 points wide", row++);
    wide->setLabel("Highlights");
    // Only the width changes. The height is read back from the slider, so the row keeps its
    // spacing.
    wide->resize(400, wide->height());
    wide->setValue(55);
    return board;
}

// Within this file the objects are built from top to bottom, so the gallery renders the states,
// then the layouts, then the curve editor. The builders are passed as functions and run later,
// once the application exists.
ScreenRegistry::Add s1("slider-states", sliderStates);
ScreenRegistry::Add s3("slider-layouts", sliderLayouts);
ScreenRegistry::Add s2("curve-editor", curveEditor);

}  // namespace
