// Screens of the brush tools: the brush bar in brush and in gradient mode, the
// brush popover with and without its tongue (one preset chosen), and a board
// of brush cursors (sizes, erase, softness, adjust arrows) over a mid grey.
#include "tools/screens/ScreenRegistry.h"
#include "ui/panels/brush/BrushCursor.h"
#include "ui/panels/brush/VXBrushContextController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/toolkit/VXUIImageView.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/backdrops/VXDropView.h"
#include "ui/toolkit/buttons/VXButton.h"

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// Widgets given this board as their parent are deleted with it, which is why the screens below
// create them with plain new and return only the board.
std::unique_ptr<VXView> board(int w, int h, QColor color = QColor(46, 46, 46)) {
    auto b = std::make_unique<VXView>();
    b->resize(w, h);
    b->setBackgroundColor(color);
    return b;
}

std::unique_ptr<QWidget> brushBarScreen(bool gradient) {
    auto b = board(VXBrushControlController::kDefaultWidth, VXBrushControlController::kHeight);
    // The controller and its view get the board as parent separately, since the view is a widget
    // in its own right and the controller is not part of the picture.
    auto* bar = new VXBrushControlController;
    bar->setParent(b.get());
    bar->view()->setParent(b.get());
    bar->view()->setGeometry(0, 0, VXBrushControlController::kDefaultWidth, VXBrushControlController::kHeight);
    bar->setBrushSize(180);
    bar->setOpacity(70);
    bar->setSoftness(35);
    bar->setZoom(100);
    if (gradient) {
        // 0.5 rad is about 28.6 degrees.
        bar->setTiltInRadians(0.5);
        bar->setGradientModeActive(true);
    } else {
        bar->toggleShowMask();
    }
    return b;
}

// The bar controller only backs the popover here: its own view is never put on the board. The 40
// added to each side of the board is a margin of 20 all round, matched by the move to (20, 20).
std::unique_ptr<QWidget> brushPopoverScreen(bool tongue) {
    auto b = board(VXBrushContextController::kWidth + 40, VXBrushContextController::kHeight + 40, QColor(70, 70, 70));
    auto* bar = new VXBrushControlController;
    bar->setParent(b.get());
    auto* popover = new VXBrushContextController;
    popover->setParent(b.get());
    popover->setBrushController(bar);
    QWidget* view = popover->view();
    view->setParent(b.get());
    view->move(20, 20);
    popover->setNeedShowsTongue(tongue);
    // Index 6 is the seventh preset, so the popover must have at least seven buttons. No click
    // takes place, so the pushed state and the controller's reaction are both set off by hand.
    VXButton* preset = popover->buttons()[6];
    preset->setPushed(true);
    popover->buttonPushed(preset);
    return b;
}

std::unique_ptr<QWidget> brushCursorsScreen() {
    struct Shown {
        double d, s;
        bool erase, arrows;
    } shown[] = {{20, 50, false, false}, {21, 50, false, false}, {40, 0, false, false}, {40, 100, true, false},
                 {80, 50, false, false}, {80, 50, false, true},  {120, 100, false, false}, {120, 25, true, false}};
    // One cell of 140 for each of the eight entries above; a further entry needs a wider board.
    auto b = board(8 * 140, 150, QColor(128, 128, 128));
    int x = 10;
    for (const Shown& s : shown) {
        auto* view = new VXUIImageView(b.get());
        const QImage image = BrushCursor::brushCursorImage(s.d, s.s, s.erase, s.arrows, 2.0);
        view->setImage(image);
        // Centres each cursor 60 into its cell and at half the board's height. Size 120 gives y =
        // 75 - 60 = 15, leaving 15 above and below; size 21 gives 49.5 and 64.5, which int cuts to
        // 49 and 64.
        view->setGeometry(x + int(60 - s.d / 2), int(75 - s.d / 2), int(s.d), int(s.d));
        x += 140;
    }
    return b;
}

std::unique_ptr<QWidget> dropViewScreen() {
    auto b = board(3 * 220 + 20, 150, QColor(70, 70, 70));
    // The flags are bits, so the second entry puts two tongues on one view.
    const std::uint64_t flags[] = {VXDropView::kNoTongue, VXDropView::kTongueOnTopLeft | VXDropView::kTongueOnBottomCenter,
                                   VXDropView::kTongueOnRightCenter};
    int x = 10;
    for (std::uint64_t flag : flags) {
        auto* view = new VXDropView(b.get());
        view->setTonguePositionFlag(flag);
        view->setGeometry(x, 15, 200, 120);
        x += 220;
    }
    return b;
}

// The lambda puts off building the widgets until it is called; QWidget needs a running
// QApplication, which does not exist yet when namespace-scope objects are constructed.
const ScreenRegistry::Add barBrush("brush-bar", [] { return brushBarScreen(false); });
const ScreenRegistry::Add barGradient("brush-bar-gradient", [] { return brushBarScreen(true); });
const ScreenRegistry::Add popoverTongue("brush-popover", [] { return brushPopoverScreen(true); });
const ScreenRegistry::Add popoverPlain("brush-popover-no-tongue", [] { return brushPopoverScreen(false); });
const ScreenRegistry::Add cursors("brush-cursors", [] { return brushCursorsScreen(); });
const ScreenRegistry::Add drops("drop-view-tongues", [] { return dropViewScreen(); });

}  // namespace
