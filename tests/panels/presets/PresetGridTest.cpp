// The preset grid: thumbnails rendered by the engine, their cache and its
// markers, dropping renders made for a replaced layer stack, selection and
// opacity, arrows, empty states, the items' menus and sliders; and the group
// pictures' popover.

#include "PresetPanelsTestSupport.h"

#include "ui/panels/presets/VXPresetCellController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/panels/presets/VXPresetCommands.h"
#include "ui/panels/presets/VXPresetGroupCellController.h"
#include "ui/panels/presets/VXPresetGroupSelectionController.h"
#include "ui/toolkit/VXColors.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "widgets/WidgetEvents.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>

using namespace panelstest;
using vx::test::WidgetEvents;
using vx::test::WidgetTestEnvironment;
using vx::ui::VXCollectionView;
using vx::ui::VXPresetCellController;
using vx::ui::VXPresetCollectionController;

namespace {

class PresetGrid : public PresetPanelsFixture {
protected:
    void SetUp() override {
        PresetPanelsFixture::SetUp();
        makeFolders();
        grid = std::make_unique<VXPresetCollectionController>(manager.get());
        grid->resize(700, VXPresetCollectionController::kStripHeight);
        grid->show();
        list = {preset("Bravo"), preset("alpha"), preset("Beta")};
    }
    void TearDown() override {
        grid.reset();
        PresetPanelsFixture::TearDown();
    }
    bool allThumbnails() const {
        for (auto* item : grid->items())
            if (item->thumbnail().isNull()) return false;
        return true;
    }
    std::unique_ptr<VXPresetCollectionController> grid;
    std::vector<std::shared_ptr<VXPreset>> list;
};

TEST_F(PresetGrid, ThumbnailsAreRenderedOncePerPresetAndCached) {
    grid->setVisiblePresets(list);
    // No photograph yet: items show names only.
    EXPECT_EQ(grid->rendersRequested(), 0);
    grid->setLayerController(controller);
    grid->refreshThumbnails();
    EXPECT_EQ(grid->rendersRequested(), 3);
    EXPECT_TRUE(grid->isRendering(list[0]->hash()));
    // Asked again while rendering: no second render, no answer for the second request.
    grid->refreshThumbnails();
    EXPECT_EQ(grid->rendersRequested(), 3);
    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] {
        settle();
        return allThumbnails();
    }));
    const QSize expected = VXPresetCellController::previewSizeForScale(grid->devicePixelRatioF());
    for (auto* item : grid->items()) {
        // The engine's face-centred cut may round a pixel either way.
        EXPECT_EQ(item->thumbnail().width(), expected.width());
        EXPECT_NEAR(item->thumbnail().height(), expected.height(), 1);
        EXPECT_EQ(item->thumbnailAlpha(), 1.0);
    }
    // Presets with other looks render differently.
    EXPECT_NE(grid->items()[0]->thumbnail(), grid->items()[1]->thumbnail());
    EXPECT_TRUE(grid->hasCachedThumbnail(list[0]->hash()));

    // A refresh answers from the cache; reloading everything renders again.
    grid->refreshThumbnails();
    EXPECT_EQ(grid->rendersRequested(), 3);
    grid->reloadAllItems();
    EXPECT_EQ(grid->rendersRequested(), 6);
    settle();
}

TEST_F(PresetGrid, ARenderMadeForAReplacedLayerStackIsDropped) {
    grid->setVisiblePresets(list);
    grid->setLayerController(controller);
    grid->refreshThumbnails();
    ASSERT_EQ(grid->rendersRequested(), 3);
    // Another document (no photograph yet) comes before the renders are in.
    auto other = VXLayerController::create();
    grid->setLayerController(other);
    settle();
    WidgetTestEnvironment::runEventLoopFor(50);
    settle();
    for (const auto& p : list) {
        EXPECT_FALSE(grid->hasCachedThumbnail(p->hash()));
        EXPECT_FALSE(grid->isRendering(p->hash()));
    }
    for (auto* item : grid->items()) EXPECT_TRUE(item->thumbnail().isNull());

    // The same within one stack: a crop or a new active layer starts a new generation.
    grid->setLayerController(controller);
    grid->refreshThumbnails();
    grid->reloadAllItems();
    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] {
        settle();
        return allThumbnails();
    }));
    EXPECT_EQ(grid->rendersRequested(), 9);
}

TEST_F(PresetGrid, ASecondPhotographKeepsTheItemsAndShowsNoneOfTheFirstsPictures) {
    grid->setVisiblePresets(list);
    grid->setLayerController(controller);
    grid->refreshThumbnails();
    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] {
        settle();
        return allThumbnails();
    }));
    const std::vector<VXPresetCellController*> made = grid->items();
    std::vector<QImage> first;
    for (auto* item : made) first.push_back(item->thumbnail());

    // The next photograph: another picture on a stack of its own. While it
    // loads, its stack announces its crop and the window activates its layer
    // (before the grid has the stack): neither asks anything more of the first.
    const int asked = grid->rendersRequested();
    auto next = VXLayerController::create();
    next->setFaceDetector(std::make_shared<NoFaces>());
    auto picture = makeImage(160, 120);
    for (std::size_t i = 0; i < std::size_t(160 * 120); ++i)
        for (int c = 1; c < 4; ++c)
            picture->data()[4 * i + std::size_t(c)] = 0.9f - picture->data()[4 * i + std::size_t(c)];
    next->setImage(picture);
    settle();
    EXPECT_EQ(grid->rendersRequested(), asked);
    // Renders of the first photograph are still under way at the switch.
    grid->reloadAllItems();
    const int pending = grid->rendersRequested();
    VXLayerCoordinator::activateLayer(next->layers().front());
    EXPECT_EQ(grid->rendersRequested(), pending);
    grid->setLayerController(next);
    EXPECT_EQ(grid->items(), made);
    for (auto* item : made) EXPECT_TRUE(item->thumbnail().isNull());
    // The late pictures of the first photograph land nowhere.
    settle();
    WidgetTestEnvironment::runEventLoopFor(50);
    settle();
    for (auto* item : made) EXPECT_TRUE(item->thumbnail().isNull());

    grid->refreshThumbnails();
    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] {
        settle();
        return allThumbnails();
    }));
    EXPECT_EQ(grid->items(), made);
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_NE(made[i]->thumbnail(), first[i]) << i;
}

TEST_F(PresetGrid, GoingBackToAGroupShowsTheItemsMadeForIt) {
    // The window shows the RAW group for a RAW photograph, the standard one otherwise.
    grid->setLayerController(controller);
    auto show = [&](const char* group) {
        grid->setVisiblePresets(builtInGroup(group)->presets());
        grid->refreshThumbnails();
        return grid->items();
    };
    const auto raw = show("Default RAW");
    const auto standard = show("Default");
    ASSERT_EQ(names(grid->visiblePresets()), (std::vector<std::string>{"Bravo", "Charlie", "alpha"}));
    EXPECT_TRUE(raw.front()->isHidden());
    EXPECT_EQ(show("Default RAW"), raw);
    for (auto* item : standard) EXPECT_TRUE(item->isHidden());
    EXPECT_FALSE(raw.front()->isHidden());
    EXPECT_EQ(show("Default"), standard);
    EXPECT_EQ(grid->itemCount(), standard.size() + raw.size());
    // Each preset rendered once: the items shown again answer from the cache.
    EXPECT_EQ(grid->rendersRequested(), int(standard.size() + raw.size()));

    // A reused item still selects its preset, on a click as with the arrows.
    WidgetEvents::click(grid->items()[1], QPointF(20, 60));
    EXPECT_EQ(VXLayerCoordinator::activePreset(), grid->visiblePresets()[1]);
    EXPECT_TRUE(grid->items()[1]->isSliderShown());
    grid->moveToDirection(VXCollectionView::kRightArrow);
    EXPECT_EQ(VXLayerCoordinator::activePreset(), grid->visiblePresets()[2]);
    EXPECT_FALSE(grid->items()[1]->isSliderShown());
    settle();
}

TEST_F(PresetGrid, APresetGoneFromTheManagerLeavesNoItemBehind) {
    auto beta = preset("Beta");
    auto zeta = preset("zeta");
    grid->setVisiblePresets({beta, zeta});
    QPointer<VXPresetCellController> betaItem = grid->items()[0];
    grid->setVisiblePresets(list);  // Bravo, alpha, Beta: Beta's item shown again
    EXPECT_EQ(grid->items()[2], betaItem.data());
    grid->setVisiblePresets({zeta});

    // Deleted while its item is hidden: the next reload lets the item go.
    vx::ui::VXPresetCommands::removePreset(*manager, beta);
    ASSERT_EQ(preset("Beta"), nullptr);
    const std::size_t before = grid->itemCount();
    grid->setVisiblePresets({preset("Bravo")});
    EXPECT_EQ(grid->itemCount(), before - 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(betaItem.isNull());
    // A shown preset keeps its item even when the manager no longer holds it.
    grid->setVisiblePresets({beta});
    vx::ui::VXPresetCommands::removePreset(*manager, zeta);
    grid->reloadData();
    ASSERT_EQ(grid->items().size(), 1u);
    EXPECT_EQ(grid->items()[0]->preset(), beta);
}

TEST_F(PresetGrid, SelectionAppliesThePresetAndProgramSelectionLeavesOpacity) {
    grid->setVisiblePresets(list);
    list[1]->setAmount(30);
    WidgetEvents::click(grid->items()[1], QPointF(20, 60));
    settle();
    EXPECT_EQ(VXLayerCoordinator::activePreset(), list[1]);
    EXPECT_FLOAT_EQ(layer->opacity(), 30);
    EXPECT_EQ(grid->items()[1]->selectionColor(), vx::ui::VXColors::VXOrangeColor());
    EXPECT_EQ(grid->items()[0]->selectionColor(), vx::ui::VXColors::VXDarkGrayColor());
    EXPECT_TRUE(grid->items()[1]->isSliderShown());
    EXPECT_FALSE(grid->items()[0]->isSliderShown());

    // The coordinator moves on: the grid follows without touching the opacity.
    list[2]->setAmount(80);
    VXLayerCoordinator::activatePreset(list[2]);
    settle();
    EXPECT_EQ(grid->selectedIndex(), std::optional<int>(2));
    EXPECT_FLOAT_EQ(layer->opacity(), 30);
    // A preset the grid does not show clears the selection, applying nothing.
    VXLayerCoordinator::activatePreset(preset("Face"));
    settle();
    EXPECT_EQ(grid->selectedIndex(), std::nullopt);
    EXPECT_EQ(VXLayerCoordinator::activePreset(), preset("Face"));

    // The pointer leaving hides the slider even on the selected item.
    grid->setSelectedIndex(0);
    grid->items()[0]->mouseExited();
    EXPECT_FALSE(grid->items()[0]->isSliderShown());
    grid->items()[0]->mouseEntered();
    EXPECT_TRUE(grid->items()[0]->isSliderShown());
}

TEST_F(PresetGrid, ArrowsMoveWithoutWrappingAround) {
    const struct {
        std::optional<int> from;
        int key;
        std::optional<int> to;
    } cases[] = {
        {std::nullopt, VXCollectionView::kRightArrow, 0},
        {std::nullopt, VXCollectionView::kLeftArrow, 0},
        {0, VXCollectionView::kRightArrow, 1},
        {1, VXCollectionView::kLeftArrow, 0},
        {0, VXCollectionView::kLeftArrow, 0},
        {2, VXCollectionView::kRightArrow, 2},
    };
    grid->setVisiblePresets(list);
    for (const auto& c : cases) {
        grid->setSelectedIndex(c.from);
        grid->moveToDirection(c.key);
        EXPECT_EQ(grid->selectedIndex(), c.to) << (c.from ? *c.from : -1) << " " << c.key;
    }
    // The strip's own keys reach it the same way.
    grid->setSelectedIndex(0);
    WidgetEvents::key(grid->collectionView(), Qt::Key_Right);
    EXPECT_EQ(grid->selectedIndex(), std::optional<int>(1));

    grid->setVisiblePresets({});
    grid->moveToDirection(VXCollectionView::kRightArrow);
    EXPECT_EQ(grid->selectedIndex(), std::nullopt);
}

TEST_F(PresetGrid, EmptyStatesDependOnTheGroupIndex) {
    const int favourites = manager->favoritePresetsGroupIndex();
    const int custom = manager->customPresetsGroupIndex();
    const struct {
        int index;
        bool general, favorites, customs;
    } cases[] = {{0, true, false, false}, {favourites, false, true, false}, {custom, false, false, true}};
    grid->setVisiblePresets({});
    for (const auto& c : cases) {
        grid->setPresetGroupIndex(c.index);
        EXPECT_EQ(grid->noPresetsMessageField()->isVisible(), c.general) << c.index;
        EXPECT_EQ(grid->noFavoritesInfoView()->isVisible(), c.favorites) << c.index;
        EXPECT_EQ(grid->noCustomPresetsInfoView()->isVisible(), c.customs) << c.index;
    }
    grid->setVisiblePresets(list);
    EXPECT_FALSE(grid->noCustomPresetsInfoView()->isVisible());
}

TEST_F(PresetGrid, OnlyUserPresetItemsHaveTheCommands) {
    grid->setVisiblePresets(list);
    EXPECT_EQ(grid->items()[0]->contextMenu(), nullptr);
    QMenu* menu = grid->items()[2]->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 5);

    // Rename through the name panel: its own name and cancelling do nothing.
    std::deque<std::pair<bool, QString>> answers = {{false, "Beta"}, {true, "X"}, {false, "Delta"}};
    std::vector<QString> titles;
    VXPresetCellController::setNamePanel([&](QWidget*, const QString& title, const QString&, const QString& ok,
                                             std::function<void(bool, const QString&)> done) {
        titles.push_back(title + "|" + ok);
        auto a = answers.front();
        answers.pop_front();
        done(a.first, a.second);
    });
    auto* item = grid->items()[2];
    for (int i = 0; i < 3; ++i) item->itemSelected("Rename");
    VXPresetCellController::setNamePanel(nullptr);
    EXPECT_EQ(titles.front(), "Rename preset:|Rename");
    EXPECT_EQ(list[2]->name(), "Delta");
    EXPECT_EQ(item->textField()->text(), "Delta");

    // Update with nothing changed: the grid's own domain.
    item->itemSelected("Update with Current Settings");
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_EQ(dialogs->errors[0].domain(), "com.veltrix.quenara");
    EXPECT_EQ(dialogs->errors[0].localizedDescription(), "No parameters are changed");

    const fs::path file = list[2]->path();
    item->itemSelected("Delete");
    EXPECT_EQ(dialogs->alerts.back().messageText, "Remove preset 'Delta'?");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(PresetGrid, AmountSliderDragIsOneUndoStepAndFollowsOpacity) {
    grid->setVisiblePresets(list);
    grid->setSelectedIndex(0);
    settle();
    undo.closeAutomaticGroup();
    undo.removeAllActions();
    QSlider* slider = grid->items()[0]->amountSlider();
    slider->setSliderDown(true);
    for (int v : {90, 80, 70, 60}) {
        slider->setValue(v);
        undo.closeAutomaticGroup();
    }
    slider->setSliderDown(false);
    EXPECT_FLOAT_EQ(layer->opacity(), 60);
    EXPECT_DOUBLE_EQ(list[0]->amount(), 60);
    undo.undo();
    settle();
    EXPECT_FLOAT_EQ(layer->opacity(), 100);
    EXPECT_EQ(slider->value(), 100);  // followed the opacity back
    EXPECT_FALSE(undo.canUndo());
    // Only the active preset's item follows.
    EXPECT_DOUBLE_EQ(list[1]->amount(), 100);
}

TEST_F(PresetGrid, OnlyOtherLayersStateChangesRenderAgain) {
    grid->setVisiblePresets(list);
    grid->setLayerController(controller);
    auto second = controller->addLayerAboveLayer(controller->layers().back());
    settle();
    VXLayerCoordinator::activateLayer(second);
    settle();
    const auto generation = grid->cacheGeneration();
    auto& center = vx::NotificationCenter::defaultCenter();
    center.post(kVXLayerDidChangeStateNotification, second.get());  // the active layer
    EXPECT_EQ(grid->cacheGeneration(), generation);
    auto stranger = VXLayerController::create();
    center.post(kVXLayerDidChangeStateNotification, stranger->layers().front().get());  // another stack
    EXPECT_EQ(grid->cacheGeneration(), generation);
    center.post(kVXLayerDidChangeStateNotification, controller->layers().front().get());
    EXPECT_EQ(grid->cacheGeneration(), generation + 1);
    settle();
}

// --- Group pictures ---

TEST(PresetGroupImages, NineImagesFillRowsOfFourFromTheTopLeft) {
    int calls = 0;
    std::vector<std::string> order;
    vx::ui::VXPresetGroupSelectionController popover([&](std::int64_t index, bool yes) {
        order.push_back("callback " + std::to_string(index) + (yes ? " YES" : " NO"));
        ++calls;
    });
    popover.setDismissHandler([&] { order.push_back("dismiss"); });
    std::vector<QImage> images(9, QImage(30, 20, QImage::Format_ARGB32));
    images.back() = QImage(40, 24, QImage::Format_ARGB32);  // cells take the last image's size
    for (auto& i : images) i.fill(Qt::red);
    popover.setImages(images);
    popover.setImages(std::vector<QImage>(2, QImage(10, 10, QImage::Format_ARGB32)));  // ignored
    ASSERT_EQ(popover.groupButtons().size(), 9u);

    using C = vx::ui::VXPresetGroupSelectionController;
    const QSizeF last(40, 24);
    const struct {
        int index;
        QRectF frame;
    } cases[] = {
        {0, QRectF(0, 62, 42, 26)}, {3, QRectF(141, 62, 42, 26)}, {4, QRectF(0, 31, 42, 26)}, {8, QRectF(0, 0, 42, 26)}};
    for (const auto& c : cases) {
        EXPECT_EQ(C::cellFrame(c.index, 9, last), c.frame) << c.index;
        EXPECT_EQ(popover.groupButtons()[std::size_t(c.index)]->modelFrame(), c.frame) << c.index;
    }

    EXPECT_EQ(popover.selectedIndex(), C::kNotFound);
    popover.setSelectedIndex(4);
    EXPECT_EQ(popover.selectedIndex(), 4);
    popover.setSelectedIndex(20);
    EXPECT_EQ(popover.selectedIndex(), C::kNotFound);

    popover.buttonPressed(popover.groupButtons()[6]);
    popover.setSelectedIndex(2);
    popover.closeButtonPressed();
    EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "callback 6 YES", "callback 2 YES", "dismiss"}));

    // The frame: 2 points larger, the colour around, the picture inside.
    const QImage framed = C::pushedStateImageWithImage(images[0]);
    EXPECT_EQ(framed.size(), QSize(32, 22));
    EXPECT_EQ(framed.pixelColor(0, 0), vx::ui::VXColors::VXOrangeColor());
    EXPECT_EQ(framed.pixelColor(1, 1), QColor(Qt::red));

    vx::ui::VXPresetGroupCellController item(images[0]);
    EXPECT_EQ(item.selectionColor(), QColor(Qt::transparent));
    item.setSelected(true);
    EXPECT_EQ(item.selectionColor(), vx::ui::VXColors::VXOrangeColor());
}

}  // namespace
