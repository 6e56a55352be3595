// The side-panel container: the remembered tab and its notification, tab
// switches that reload only what becomes visible, input switched off, and the
// layer stack handed on to the layers panel.

#include "panels/PanelTestSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/panels/VXPresetsAdjustController.h"
#include "ui/panels/adjust/VXAdjustController.h"
#include "ui/panels/layers/VXLayerTableRowView.h"
#include "ui/panels/layers/VXLayersViewController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "widgets/WidgetEvents.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTest>

#include <cmath>

using namespace vx::ui;

namespace {

// Counts the tab notifications posted while a test runs. The counter is declared before the token,
// so it is initialised before the observer is registered and still exists when the token is
// destroyed.
class SidePanel : public panels_test::PanelFixture {
protected:
    int posts = 0;
    vx::ObserverToken token{vx::NotificationCenter::defaultCenter().addObserver(
        VXPresetsAdjustController::kTabDidChangeNotification, nullptr, [this](const vx::Notification&) { ++posts; })};
};

}  // namespace

// The stored number is read when the panel is constructed. Nothing stored gives tab 0 and one
// post, as a stored 0 does; 5 names no tab, so tab 0 is shown and nothing is posted.
TEST_F(SidePanel, TheStoredTabChoosesTheTabOnLoading) {
    struct Case {
        std::optional<std::int64_t> stored;
        int tab, posted;
    } cases[] = {{std::nullopt, 0, 1}, {0, 0, 1}, {1, 1, 1}, {5, 0, 0}};
    for (const auto& c : cases) {
        auto defaults = vx::UserDefaults::standard();
        if (c.stored)
            defaults->setObjectForKey(vx::Value(*c.stored), VXPresetsAdjustController::kLastTabKey);
        else
            defaults->removeObjectForKey(VXPresetsAdjustController::kLastTabKey);
        // Reset after the defaults are written, so that only posts from constructing the panel are
        // counted.
        posts = 0;
        VXPresetsAdjustController panel;
        EXPECT_EQ(panel.selectedTabIndex(), c.tab) << (c.stored ? *c.stored : -1);
        EXPECT_EQ(posts, c.posted) << (c.stored ? *c.stored : -1);
    }
}

// Separates two ways of changing tabs. The mode calls store the tab and post the notification,
// while selectTab only switches and reloads the tab that becomes visible.
TEST_F(SidePanel, ModesStoreTheTabAndATabBarSwitchReloadsOnlyTheShownTab) {
    // Gives the adjust tab a layer to start from, so that activating the other layer below is a
    // real change.
    VXLayerCoordinator::activateLayer(VXLayer::corvaneLayer());
    settle();
    VXPresetsAdjustController panel;
    int presetReloads = 0;
    panel.setPresetsView(new QWidget, [&] { ++presetReloads; });
    panel.setAdjustMode();
    EXPECT_EQ(vx::UserDefaults::standard()->objectForKey(VXPresetsAdjustController::kLastTabKey).toInt64(), 1);
    // The presets tab is hidden in adjust mode, so its reload callback must not have run.
    EXPECT_EQ(presetReloads, 0);
    // The adjust outline rebuilds on the layer change and once more when its tab is shown again.
    VXLayerCoordinator::activateLayer(VXLayer::corvaneRAWLayer());
    settle();
    // Taken after settling, so the rebuild caused by the layer change is part of the baseline and
    // not mistaken for an effect of the tab switches.
    const int reloads = panel.adjustController()->reloadCount();
    posts = 0;
    panel.selectTab(0);
    EXPECT_EQ(presetReloads, 1);
    EXPECT_EQ(panel.adjustController()->reloadCount(), reloads);
    panel.selectTab(1);
    EXPECT_EQ(panel.adjustController()->reloadCount(), reloads + 1);
    EXPECT_EQ(presetReloads, 1);
    EXPECT_EQ(posts, 0) << "a switch of the tab bar itself is neither stored nor posted";
    EXPECT_EQ(vx::UserDefaults::standard()->objectForKey(VXPresetsAdjustController::kLastTabKey).toInt64(), 1);
    // The first pair of parentheses fetches the callback and the second runs it. It posts even
    // though the adjust tab is already showing.
    panel.adjustModeCallback()();
    EXPECT_EQ(posts, 1);
}

TEST_F(SidePanel, InputSwitchedOffReachesNeitherTab) {
    VXLayerCoordinator::activateLayer(VXLayer::corvaneLayer());
    settle();
    VXPresetsAdjustController panel;
    panel.resize(260, 700);
    panel.setAdjustMode();
    // childAt skips hidden widgets, so the panel must be shown before the hit tests mean anything.
    panel.show();
    panel.setAdjustersEnabled(false);
    EXPECT_FALSE(panel.adjustersEnabled());
    QWidget* button = panel.adjustController()->resetButton();
    // childAt expects the panel's own coordinates, so the centre of the button is mapped up from
    // the button's.
    const QPoint inPanel = button->mapTo(&panel, button->rect().center());
    EXPECT_NE(panel.childAt(inPanel), button);
    // Missing the button is not enough: the widget hit must not contain it either, so the point
    // has to land outside the button's chain of parents.
    EXPECT_FALSE(panel.childAt(inPanel)->isAncestorOf(button));
    panel.setAdjustersEnabled(true);
    EXPECT_EQ(panel.childAt(inPanel), button);
}

TEST_F(SidePanel, ItHandsTheStackToTheLayersPanelAndForwardsTheAdjustOperations) {
    auto stack = makeStack(2);
    // makeStack leaves the bottom layer active. Activating the upper one first makes it visible
    // that handing over the stack activates the bottom layer again.
    VXLayerCoordinator::activateLayer(stack->layers()[1]);
    VXPresetsAdjustController panel;
    panel.setLayerController(stack);
    EXPECT_EQ(panel.layerController(), stack);
    EXPECT_EQ(VXLayerCoordinator::activeLayer(), stack->layers()[0]);
    EXPECT_FALSE(panel.isColorTemperatureHidden());
    // A baseline, because handing over the stack may already have rebuilt the outline.
    const int reloads = panel.adjustController()->reloadCount();
    panel.setColorTempersatureHidden(true);
    EXPECT_TRUE(panel.isColorTemperatureHidden());
    EXPECT_EQ(panel.adjustController()->reloadCount(), reloads + 1) << "nothing hidden, still rebuilt";
    panel.setSingleViewMode(true);
    EXPECT_TRUE(panel.singleViewMode());
    // Read from the defaults rather than the panel, to show that the mode is also stored.
    EXPECT_TRUE(vx::UserDefaults::standard()->boolForKey("VXSingleViewMode"));
}

// The layers sit under the tabs at the height they need: a row more for a
// new layer, the header alone when collapsed, and the rows follow the width.
TEST_F(SidePanel, TheLayersSitUnderTheTabsAtTheHeightTheyNeed) {
    auto stack = makeStack(2);
    VXPresetsAdjustController panel;
    panel.resize(260, 700);
    panel.show();
    panel.setLayerController(stack);
    VXLayersViewController* layers = panel.layersViewController();
    QWidget* view = layers->view();
    auto* tabs = panel.findChild<QStackedWidget*>();
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(panel.isAncestorOf(view));
    // Checks the whole vertical layout: the layers end at the panel's bottom edge and the tabs end
    // exactly where the layers begin, with no gap or overlap. The required height may be
    // fractional and is rounded up, so the last row is not cut off.
    auto expectPlaced = [&](const char* what) {
        EXPECT_EQ(view->height(), int(std::ceil(layers->requiredHeight()))) << what;
        EXPECT_EQ(view->y() + view->height(), panel.height()) << what;
        EXPECT_EQ(tabs->y() + tabs->height(), view->y()) << what;
        EXPECT_EQ(view->width(), panel.width()) << what;
    };
    expectPlaced("two layers");
    const int two = view->height();
    stack->addLayerAboveLayer(stack->layers().back());
    // Lets the work queued by adding a layer finish before the new height is measured.
    settle();
    expectPlaced("three layers");
    EXPECT_EQ(view->height(), two + VXLayersViewController::kRowHeight);
    // There is no settling after this call, so the collapsed height has to be in place as soon as
    // it returns.
    layers->setControlsExpanded(false, false);
    expectPlaced("collapsed");
    EXPECT_EQ(view->height(), VXLayersViewController::kHeaderHeight);
    layers->setControlsExpanded(true, false);
    // Changes both dimensions after expanding again: the layers must now end at y 500 and their
    // rows must widen from 260 to 300.
    panel.resize(300, 500);
    expectPlaced("resized");
    ASSERT_NE(layers->rowViewAtRow(0), nullptr);
    EXPECT_EQ(layers->rowViewAtRow(0)->width(), 300);
}
