// Where the presets panels differ between the two programs: the commands a
// user preset's context menu offers (outline row and grid item) and the
// title colour of a row whose title is being edited. Built and run once per
// program, like every test in this folder.

#include "panels/presets/PresetPanelsTestSupport.h"

#include "platform/BuildVariant.h"
#include "ui/panels/presets/VXPresetCellController.h"
#include "ui/panels/presets/VXPresetCellView.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/panels/presets/VXPresetCommands.h"
#include "ui/panels/presets/VXPresetsController.h"

#include <QAction>
#include <QMenu>

#if QUENARA_EXTENSION_BUILD
#define VARIANT PresetPanelsInTheExtension
#else
#define VARIANT PresetPanelsInTheApplication
#endif

using namespace panelstest;
using vx::ui::VXPresetCellController;
using vx::ui::VXPresetCellView;
using vx::ui::VXPresetCollectionController;
using vx::ui::VXPresetCommands;
using vx::ui::VXPresetsController;

namespace {

constexpr bool kExtension = vx::kExtensionBuild;

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->text();
    return out;
}

QAction* itemNamed(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

const QStringList kApplicationCommands{"Show in Finder", "Delete", "Rename", "Export...", "Update with Current Settings"};
const QStringList kExtensionCommands{"Show in Finder", "Delete", "Rename", "Update with Current Settings"};

class VARIANT : public PresetPanelsFixture {
protected:
    void SetUp() override {
        PresetPanelsFixture::SetUp();
        makeFolders();
    }
};

// Both menus of a user preset: four commands and no export in the extension,
// and each command still does what its number says (the one after the gap
// included): show, rename and update are run through their items.
TEST_F(VARIANT, UserPresetMenusOfferExportOnlyInTheApplication) {
    const QStringList expected = kExtension ? kExtensionCommands : kApplicationCommands;
    std::vector<std::string> revealed;
    VXPresetCommands::setRevealHook([&](const std::string& p) { revealed.push_back(p); });

    // The presets outline's row.
    auto outline = std::make_unique<VXPresetsController>(manager.get());
    outline->resize(260, 700);
    outline->show();
    outline->setCategory(2);
    settle();
    auto beta = preset("Beta");
    const std::string betaFile = beta->path();
    QMenu* rowMenu = outline->cellForPreset(beta)->menu();
    ASSERT_NE(rowMenu, nullptr);
    EXPECT_EQ(titles(rowMenu), expected);
    itemNamed(rowMenu, "Show in Finder")->trigger();
    // The update after the missing number still updates: nothing changed, so it says so.
    itemNamed(rowMenu, "Update with Current Settings")->trigger();
    ASSERT_EQ(dialogs->sheets.size(), 1u);
    EXPECT_EQ(dialogs->sheets[0].messageText, "This action will overwrite \"Beta\" preset settings. Continue?");
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_EQ(dialogs->errors[0].localizedDescription(), "No parameters are changed");
    outline.reset();

    // The preset grid's item.
    auto grid = std::make_unique<VXPresetCollectionController>(manager.get());
    grid->resize(700, VXPresetCollectionController::kStripHeight);
    grid->show();
    grid->setVisiblePresets({preset("Bravo"), beta});
    settle();
    EXPECT_EQ(grid->items()[0]->contextMenu(), nullptr) << "built-in presets have no commands";
    QMenu* itemMenu = grid->items()[1]->contextMenu();
    ASSERT_NE(itemMenu, nullptr);
    EXPECT_EQ(titles(itemMenu), expected);
    itemNamed(itemMenu, "Show in Finder")->trigger();
    VXPresetCellController::setNamePanel([](QWidget*, const QString&, const QString&, const QString&,
                                            std::function<void(bool, const QString&)> done) { done(false, "Gamma"); });
    itemNamed(itemMenu, "Rename")->trigger();
    VXPresetCellController::setNamePanel(nullptr);
    EXPECT_EQ(beta->name(), "Gamma");
    grid.reset();

    VXPresetCommands::setRevealHook(nullptr);
    EXPECT_EQ(revealed, (std::vector<std::string>{betaFile, betaFile}));
}

TEST_F(VARIANT, TitleBeingEditedIsWhiteOnlyInTheExtension) {
    VXPresetCellView row;
    row.setPresetManager(manager.get());
    row.setPreset(preset("Beta"));
    const struct {
        std::uint8_t state;
        QColor name;
    } cases[] = {
        {VXPresetCellView::kNormal, QColor(220, 220, 220)},
        {VXPresetCellView::kMouseOver, QColor(255, 208, 98)},
        {VXPresetCellView::kActive, QColor(255, 208, 98)},
        {7, QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        row.setState(c.state);
        EXPECT_EQ(row.nameColor(), c.name) << int(c.state);
    }
    // The title is edited from the active state and comes back to it.
    row.setState(VXPresetCellView::kActive);
    row.setEditing(true);
    ASSERT_EQ(row.state(), VXPresetCellView::kEditing);
    EXPECT_EQ(row.nameColor(), kExtension ? QColor(Qt::white) : QColor(Qt::black));
    row.setEditing(false);
    EXPECT_EQ(row.state(), VXPresetCellView::kActive);
    EXPECT_EQ(row.nameColor(), QColor(255, 208, 98));
}

}  // namespace
