// Where the canvas differs between the two programs: the pointer monitor of
// crop mode. The application watches the moves delivered to its window and
// takes each event's place; the extension watches globally and reads the
// pointer's place on the screen. Built and run once per program.

#include "canvas/CanvasTestSupport.h"

#include "engine/VXCropDescription.h"
#include "platform/BuildVariant.h"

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

}  // namespace
}  // namespace vx::canvas::test
