// Where the canvas differs between the two programs: the pointer monitor of
// crop mode. The application watches the moves delivered to its window and
// takes each event's place; the extension watches globally and reads the
// pointer's place on the screen. Built and run once per program.

#include "canvas/CanvasTestSupport.h"

#include "engine/VXCropDescription.h"
#include "platform/BuildVariant.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/PlainDisplayLayer.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#if QUENARA_EXTENSION_BUILD
#define VARIANT CanvasInTheExtension
#else
#define VARIANT CanvasInTheApplication
#endif

namespace vx::canvas::test {
namespace {

constexpr bool kExtension = vx::kExtensionBuild;

// The window sits at (100, 200) on the screen and the view at (10, 20) in the window.
class FakeMonitorHost final : public VXImageView::MouseMovedMonitorHost {
public:
    struct Install {
        std::uint64_t mask;
        bool global;
    };
    std::vector<Install> installs;
    int removals = 0;
    std::function<bool(Point)> handler;
    Point pointerOnScreen{0, 0};

    void addMouseMovedMonitor(std::uint64_t mask, bool global, std::function<bool(Point)> h) override {
        installs.push_back({mask, global});
        handler = std::move(h);
    }
    void removeMouseMovedMonitor() override {
        ++removals;
        handler = nullptr;
    }
    Point mouseLocationOnScreen() const override { return pointerOnScreen; }
    Point convertScreenToWindow(Point p) const override { return {p.x - 100, p.y - 200}; }
    Point convertWindowToView(Point p) const override { return {p.x - 10, p.y - 20}; }
};

class VARIANT : public CanvasTest {};

TEST_F(VARIANT, CropModeWatchesThePointerLocallyInTheApplicationAndGloballyInTheExtension) {
    RecordingDelegate delegate;
    const Size image{2000, 1000};
    auto view = makeCanvas(delegate, {0, 0, 1060, 760}, image);
    view->configureForOriginalImageSize(image);
    view->setCropDescription(std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(image)));
    FakeMonitorHost host;
    view->setMouseMovedMonitorHost(&host);
    EXPECT_TRUE(host.installs.empty()) << "no monitor outside crop mode";

    view->setMode(1);
    ASSERT_EQ(host.installs.size(), 1u);
    EXPECT_EQ(host.installs[0].mask, 32u);
    EXPECT_EQ(host.installs[0].global, kExtension);
    ASSERT_TRUE(host.handler);

    // The event says the pointer is at the lower-left corner; the screen says upper right.
    const Rect C = view->cropRectInViewCoordinates();
    const Point lowerLeftInWindow{C.minX() + 10, C.minY() + 20};
    host.pointerOnScreen = {C.maxX() + 110, C.maxY() + 220};
    const bool eventGoesOn = host.handler(lowerLeftInWindow);
    EXPECT_EQ(view->cropActiveSide(), kExtension ? 2 | 4 : 8 | 16);
    EXPECT_EQ(eventGoesOn, !kExtension) << "the application's monitor passes the event on";

    // Leaving crop mode removes the monitor; entering again installs one.
    view->setMode(0);
    EXPECT_EQ(host.removals, 1);
    EXPECT_FALSE(view->hasMouseMovedMonitor());
    view->setMode(1);
    EXPECT_EQ(host.installs.size(), 2u);
    // A host that goes away takes the monitor with it.
    view->setMouseMovedMonitorHost(nullptr);
    EXPECT_EQ(host.removals, 2);
    EXPECT_FALSE(view->hasMouseMovedMonitor());
}

// The same through the Qt host, with moves sent to the canvas's own window
// and to another window while the screen's pointer is elsewhere.
TEST_F(VARIANT, TheHostsMonitorSeesItsWindowOrEveryWindow) {
    RecordingDelegate delegate;
    VXImageViewWidget widget;
    widget.resize(400, 300);
    widget.core().setDelegate(&delegate);
    widget.core().setDisplayLayer(std::make_shared<PlainDisplayLayer>());
    widget.show();
    QWidget other;
    other.resize(100, 100);
    other.show();
    QApplication::processEvents();
    auto& core = widget.core();
    core.configureForImageSize({200, 100}, nullptr);
    core.configureForOriginalImageSize({200, 100});
    auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({200, 100}));
    d->setCropRect({50, 25, 100, 50});
    core.setCropDescription(d);
    core.setMode(1);
    ASSERT_TRUE(core.hasMouseMovedMonitor());
    // The frame runs from (115, 107) to (285, 192), y up: its corners in widget points, y down.
    const QPointF upperRight(285, 300 - 192), lowerLeft(115, 300 - 107);
    auto move = [](QWidget* to, QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, to->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    QCursor::setPos(widget.mapToGlobal(upperRight.toPoint()));
    if (QCursor::pos() != widget.mapToGlobal(upperRight.toPoint())) GTEST_SKIP() << "the platform keeps no pointer place";

    move(&other, {50, 50});
    EXPECT_EQ(core.cropActiveSide(), kExtension ? 2 | 4 : 0) << "another window's move";
    move(&widget, lowerLeft);
    EXPECT_EQ(core.cropActiveSide(), kExtension ? 2 | 4 : 8 | 16) << "a move in the canvas";

    // Out of crop mode nothing watches.
    core.setMode(0);
    EXPECT_FALSE(core.hasMouseMovedMonitor());
}

}  // namespace
}  // namespace vx::canvas::test
