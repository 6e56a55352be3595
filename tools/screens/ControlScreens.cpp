// Screens of the controls: skinned buttons, selectors, backgrounds and
// progress indicators in their main states.
#include "tools/screens/ScreenRegistry.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/backdrops/VXBackgroundGradientView.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXCategorySelectView.h"
#include "ui/toolkit/buttons/VXMouseOverButton.h"
#include "ui/toolkit/buttons/VXPageControl.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/buttons/VXSButton.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/buttons/VXTitleSegmentedControl.h"
#include "ui/toolkit/infobar/VXInfoBarControlView.h"
#include "ui/toolkit/progress/VXHorizontalProgressView.h"
#include "ui/toolkit/progress/VXLineProgressView.h"
#include "ui/toolkit/progress/VXProgressIndicator.h"
#include "ui/toolkit/progress/VXSpinner.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// A dark stage on which the screens in this file lay out captioned controls. Frames are given in
// model coordinates, and whatever is placed becomes a child of the board and is deleted with it.
class Board final : public VXView {
public:
    Board(int w, int h) {
        resize(w, h);
        setBackgroundColor(QColor(46, 46, 46));
    }
    // Returns the view with its concrete type, so that callers can go on configuring it. Place
    // views before the board is shown: Qt leaves a child added to a visible parent hidden until it
    // is shown explicitly.
    template <class T>
    T* place(T* view, QRectF modelFrame, const QString& caption) {
        view->setParent(this);
        view->setModelFrame(modelFrame);
        auto* label = new QLabel(caption, this);
        label->setStyleSheet("color: #b0b0b0; background: transparent; font-size: 10px;");
        // The caption starts 2 past y + height of the frame and is 60 wider than the control, to
        // hold texts longer than it. A frame of (10, 140, 90, 22) gives (10, 164, 150, 14) in
        // model coordinates, which the board converts because a QLabel takes Qt ones.
        label->setGeometry(qtRectFromModel(QRectF(modelFrame.x(), modelFrame.bottom() + 2, modelFrame.width() + 60, 14)).toRect());
        return view;
    }
};

// The button has no parent until it is placed, so the caller must pass it to a board. An empty
// setup is skipped, as calling an empty std::function throws. Setup only fills in the
// configuration; buttonsScreen calls initialize later.
VXSButton* sbutton(const QString& title, std::function<void(VXSButton&)> setup = {}) {
    auto* b = new VXSButton(nullptr, false);
    b->setTitle(title);
    if (setup) setup(*b);
    return b;
}

std::unique_ptr<QWidget> buttonsScreen() {
    auto board = std::make_unique<Board>(640, 200);
    const double y = 140;
    std::vector<VXSButton*> made;
    made.push_back(board->place(sbutton("Normal"), QRectF(10, y, 90, 22), "skinned"));
    made.push_back(board->place(sbutton("Pushed", [](VXSButton& b) { b.config().threePartImageName = "button"; }),
                                QRectF(120, y, 90, 22), "state on"));
    made.push_back(board->place(sbutton("Blend", [](VXSButton& b) { b.config().dropDown = true; }), QRectF(230, y, 110, 22),
                                "drop-down"));
    made.push_back(board->place(sbutton("Disabled"), QRectF(360, y, 90, 22), "disabled"));
    made.push_back(board->place(sbutton("Underlined", [](VXSButton& b) { b.config().underlineText = true; }),
                                QRectF(470, y, 100, 22), "underline"));
    for (VXSButton* b : made) {
        b->resize(b->size());
        // Done only now, when the title, the configuration and the frame of each button are all
        // set.
        b->initialize();
    }
    // State and enabling come after initialize. The indices follow the order of the push_back
    // calls, 1 being "Pushed" and 3 "Disabled", so a button inserted earlier shifts them.
    made[1]->setState(1);
    made[3]->setEnabledInternally(false);

    auto* popup = board->place(new VXPopUpButton, QRectF(10, 80, 120, 22), "pop-up (tag 2)");
    popup->setThreePartNames("button", "button_on");
    auto* menu = new QMenu(popup);
    // Tags count from 1 and the list from 0, hence tag - 1. The tag is stored as the action's
    // data, so tag 2 stands for "Multiply".
    for (int tag : {1, 2, 3}) menu->addAction(QStringList{"Normal", "Multiply", "Screen"}[tag - 1])->setData(tag);
    popup->awakeWithMenu(menu);
    // The menu has to be in place before one of its items can be selected by tag.
    popup->selectItemWithTag(2);

    auto* over = board->place(new VXMouseOverButton, QRectF(160, 80, 20, 20), "mouse-over");
    over->setNormalImage(SkinProvider::shared()->image("zoom_view_close"));
    over->setMouseOverImage(SkinProvider::shared()->image("zoom_view_close_over"));
    auto* plain = board->place(new VXButton, QRectF(250, 80, 90, 22), "services button");
    plain->setThreePartNames("button", "button_on");
    plain->setTitle("Apply");
    return board;
}

std::unique_ptr<QWidget> selectorsScreen() {
    auto board = std::make_unique<Board>(520, 240);
    // This selector gets no image names while the next one gets four, so the two ways of drawing
    // the tabs can be compared side by side.
    auto* cat = board->place(new VXCategorySelectView, QRectF(10, 170, 240, 30), "category (paths)");
    cat->setNames({"Luminance", "Saturation", "Hue"});
    cat->setSelectedSegmentIndex(1);
    auto* skinned = board->place(new VXCategorySelectView, QRectF(270, 170, 240, 30), "category (skins)");
    skinned->setNames({"Luminance", "Saturation"});
    skinned->setLeftBackImageName("luminance_tab");
    skinned->setLeftSelBackImageName("luminance_tab_on");
    skinned->setRightBackImageName("saturation_tab");
    skinned->setRightSelBackImageName("saturation_tab_on");
    // Images come in pairs, plain then selected, so three segments take six names and the four
    // zoom segments below take eight. The empty titles leave the images alone on the segments.
    auto* compare = new VXSegmentedControl({"view_full", "view_full_on", "view_curtain", "view_curtain_on", "view_hor", "view_hor_on"},
                                           {"", "", ""});
    board->place(compare, QRectF(10, 110, 120, 30), "compare modes");
    compare->setSelectedSegmentIndex(1);
    // Called once the segments exist and one is selected. The caption stays where the frame passed
    // to place put it, whatever size results.
    compare->sizeToFit();
    auto* zoom = new VXSegmentedControl({"view200", "view200_on", "view100", "view100_on", "view50", "view50_on", "viewfit", "viewfit_on"},
                                        {"", "", "", ""});
    board->place(zoom, QRectF(200, 110, 160, 30), "zoom (gate closed)");
    zoom->setSelectedSegmentIndex(3);
    // Closed only after the selection is made, so index 3, the "viewfit" segment, is chosen while
    // changes are still allowed.
    zoom->setCanChangeIndex(false);
    zoom->sizeToFit();
    auto* tabs = board->place(new VXTitleSegmentedControl, QRectF(10, 50, 300, 24), "preset tabs");
    tabs->setTitles({"Default", "Favorites", "User"});
    tabs->setSelectedSegmentIndex(1);
    tabs->layoutIfNeeded();
    tabs->setSelectedSegmentIndex(1);
    auto* pages = board->place(new VXPageControl, QRectF(360, 60, 60, 10), "pages 5, at 2");
    pages->setNumberOfItems(5);
    pages->setSelectedIndex(2);
    // The size hint is read after the number of items is set. Index 2 is the third of the five.
    pages->resize(pages->sizeHint());
    return board;
}

std::unique_ptr<QWidget> backgroundsScreen() {
    auto board = std::make_unique<Board>(560, 170);
    const char* modes[] = {"stretch", "fit", "fill"};
    // The loop index is both the content mode and the position of its caption, so the order of the
    // modes array has to follow the mode numbers. The boxes stand at x = 10, 120 and 230, with
    // gaps of 10.
    for (int m = 0; m < 3; ++m) {
        auto* v = board->place(new VXBackgroundView, QRectF(10 + m * 110, 60, 100, 80), modes[m]);
        v->setBackgroundFill(QColor(70, 70, 70));
        v->setBackgroundImageName("quenararaw_logo");
        v->setContentMode(m);
    }
    auto* pattern = board->place(new VXBackgroundView, QRectF(340, 60, 100, 80), "pattern, selected");
    pattern->setPatternImageName("back_light_grey");
    pattern->setDrawPatternToImage(true);
    pattern->setDrawsSelectionFrame(true);
    auto* gradient = board->place(new VXBackgroundView, QRectF(450, 60, 100, 80), "edge gradient");
    gradient->setBackgroundFill(QColor(140, 140, 140));
    // A child of the background view and not of the board, so it gets no caption. Its frame is
    // relative to that parent and covers the full 100 x 80.
    auto* g = new VXBackgroundGradientView(gradient);
    g->setModelFrame(QRectF(0, 0, 100, 80));
    auto* top = board->place(new VXBackgroundView, QRectF(10, 10, 540, 30), "top bar");
    top->setPatternImageName("top_bar");
    return board;
}

std::unique_ptr<QWidget> progressScreen() {
    auto board = std::make_unique<Board>(560, 130);
    auto* stopped = board->place(new VXProgressIndicator, QRectF(10, 60, 40, 40), "stopped");
    stopped->setColor(Qt::white);
    auto* spinning = board->place(new VXProgressIndicator, QRectF(80, 60, 40, 40), "spinning");
    spinning->setColor(Qt::white);
    // Started, stopped and started again, so the picture shows an indicator that has been through
    // a restart. The five updateFrame calls then step it on directly, without waiting for time to
    // pass.
    spinning->startAnimation();
    spinning->stopAnimation();
    spinning->startAnimation();
    for (int i = 0; i < 5; ++i) spinning->updateFrame();
    auto* pie = board->place(new VXProgressIndicator, QRectF(150, 60, 40, 40), "pie 25 %");
    pie->setColor(Qt::white);
    // Values here run to 100, as the caption shows, unlike the line progress below, which takes
    // fractions of 1.
    pie->setDoubleValue(25);
    auto* spinner = board->place(new VXSpinner, QRectF(220, 60, 40, 40), "image spinner");
    // Sets a chosen moment of the animation, so the picture does not depend on when it is taken.
    spinner->setCurrentTime(250);
    auto* bar = board->place(new VXHorizontalProgressView, QRectF(290, 60, 160, 40), "image bar");
    bar->setCurrentTime(200);
    // The second value lies beyond 1 on purpose: its caption states that the line is then shown
    // full.
    const double fractions[] = {0.4, 1.5};
    for (int i = 0; i < 2; ++i) {
        auto* line = board->place(new VXLineProgressView, QRectF(10 + i * 280, 20, 260, 2), i ? "line 1.5 (full)" : "line 0.4");
        line->setProgress(fractions[i]);
    }
    return board;
}

ScreenRegistry::Add c1("controls-buttons", buttonsScreen);
ScreenRegistry::Add c2("controls-selectors", selectorsScreen);
ScreenRegistry::Add c3("controls-backgrounds", backgroundsScreen);
ScreenRegistry::Add c4("controls-progress", progressScreen);

}  // namespace

#include "ui/toolkit/infobar/VXInfoBarSizeControlView.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"
#include "ui/toolkit/slider/VXSlider.h"

namespace {

// The controls as the bars get them: from their interface files, captions sized to fit.
template <class T>
T* placeControl(Board* board, double x, double y, const QString& caption, const QString& title, const QString& symbol,
                double min, double max, double def, double value) {
    // The cell arrives in an owning pointer. Releasing it leaves the control without an owner
    // until place makes it a child of the board.
    T* c = VXCellView::cell<T>().release();
    c->setTitle(title);
    c->setSpecialSymbol(symbol);
    // The range comes before the value, so that the value is set against its own limits and not
    // those the control started with.
    c->setMinValue(min, max, def);
    c->setValue(value);
    // Fitting comes after the title, symbol and value, because the frame below is built from the
    // resulting width and height.
    c->sizeToFit();
    return board->place(c, QRectF(x, y, c->width(), c->height()), caption);
}

// Shares its name with a function in the canvas bar screens; both sit in unnamed namespaces, so
// they do not clash.
std::unique_ptr<QWidget> infoBarScreen() {
    auto board = std::make_unique<Board>(560, 70);
    placeControl<VXInfoBarSizeControlView>(board.get(), 10, 20, "size control", "Size", "", 1, 500, 50, 42.8);
    placeControl<VXInfoBarControlView>(board.get(), 150, 20, "angle \u00b0", "Angle", QString::fromUtf8("\u00b0"), -180,
                                       180, 0, -12.7);
    placeControl<VXInfoBarZoomControlView>(board.get(), 290, 20, "zoom %", "Zoom", "%", 5, 800, 100, 100);
    placeControl<VXInfoBarControlView>(board.get(), 420, 20, "two-character symbol", "Spacing", "px", 0, 100, 0, 25);
    // The search is recursive, so it restyles the captions and also any QLabel inside the
    // controls. It must follow the last placeControl, or later labels would keep their old look.
    for (QLabel* l : board->findChildren<QLabel*>()) l->setStyleSheet("color: #d2d2d2; background: transparent; font-size: 11px;");
    return board;
}

// The drop-down panel open under a control, its slider showing only the track.
std::unique_ptr<QWidget> infoBarPanelScreen() {
    // Taller than the board above, to leave room for the open panel.
    auto board = std::make_unique<Board>(340, 110);
    auto* c = placeControl<VXInfoBarSizeControlView>(board.get(), 120, 60, "drop-down slider open", "Opacity", "%", 0,
                                                     100, 100, 65);
    // Opens the panel without a click. It comes before the labels are restyled, so that any label
    // it adds under the board is included.
    c->buttonPressed();
    for (QLabel* l : board->findChildren<QLabel*>()) l->setStyleSheet("color: #d2d2d2; background: transparent; font-size: 11px;");
    return board;
}

// Registered from this second unnamed namespace, which is the same one as above within this
// source, so Board and the names c1 to c4 are visible here and must not be reused.
ScreenRegistry::Add c5("controls-info-bar", infoBarScreen);
ScreenRegistry::Add c6("controls-info-bar-panel", infoBarPanelScreen);

}  // namespace
