// The presets tab: categories and their order, the remembered category and
// collapsed groups, choosing a preset (one undo step with the opacity), the
// star, the RAW badge, the rows' states, and the preset commands through a
// scripted dialog service.

#include "PresetPanelsTestSupport.h"

#include "platform/ArchiveObject.h"
#include "platform/KeyedArchiver.h"
#include "ui/panels/presets/VXPresetCellView.h"
#include "ui/panels/presets/VXPresetCommands.h"
#include "ui/panels/presets/VXPresetsController.h"
#include "ui/toolkit/VXTrashView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/outline/VXOutlineModel.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "ui/toolkit/slider/VXSliderView.h"
#include "widgets/WidgetEvents.h"

#include <QAction>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

using namespace panelstest;
using vx::test::WidgetEvents;
using vx::ui::VXPresetCellView;
using vx::ui::VXPresetCommands;
using vx::ui::VXPresetsController;

namespace {

// Common ground for the tests below. Each test builds its own panel with makePanel() and reads or
// drives the `manager`, `layer`, `undo` and `dialogs` that come from the base fixture. The panel
// is a local of the test body, so it is destroyed before those objects are.
class PresetsOutline : public PresetPanelsFixture {
protected:
    // This override hides the base SetUp(), so the base is called by hand, and before the folders
    // are made.
    void SetUp() override {
        PresetPanelsFixture::SetUp();
        makeFolders();
    }
    // The panel gets a raw pointer to the manager, so the fixture keeps the ownership and must
    // outlive the panel. It has a fixed size, is shown and has settled before a test asks for row
    // rectangles or cells.
    std::unique_ptr<VXPresetsController> makePanel() {
        auto panel = std::make_unique<VXPresetsController>(manager.get());
        panel->resize(260, 700);
        panel->show();
        settle();
        return panel;
    }
    // Names come in the order of the enumeration, so comparing with a vector checks the order as
    // well as the contents. The callback leaves its bool argument untouched.
    std::vector<std::string> shown(VXPresetsController& panel) {
        std::vector<std::string> out;
        panel.enumeratePresets([&](const std::shared_ptr<VXPreset>& p, bool&) { out.push_back(p->name()); });
        return out;
    }
    // Reads the stored default and not the panel, so it shows what was really written. A missing
    // value and one that is not an array both give an empty list, so "never written" and "nothing
    // collapsed" look the same here.
    std::vector<std::string> collapsed() {
        std::vector<std::string> out;
        const vx::Value v = vx::UserDefaults::standard()->objectForKey(vx::ui::kVXCollapsedItemsNamesKey);
        if (const auto* a = v.array())
            for (const auto& n : *a) out.push_back(n.toString());
        return out;
    }
    // A click on the middle of a row, as the user makes it.
    void clickRow(VXPresetsController& panel, const std::shared_ptr<VXPreset>& p) {
        auto* outline = panel.outlineView();
        // The cell widget covers its row. Making it transparent to the mouse lets the click reach
        // the outline underneath. The attribute stays set on that cell afterwards.
        outline->viewForItem(p.get())->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QRect r = outline->visualRect(outline->outlineModel()->indexOfItem(p.get()));
        // visualRect() measures y from the top, while the helper is handed the distance from the
        // bottom. In a viewport 600 high, a row centred at y = 50 is clicked at 550.
        WidgetEvents::click(outline->viewport(), QPointF(r.center().x(), outline->viewport()->height() - r.center().y()));
        settle();
    }
};

TEST_F(PresetsOutline, CategoriesListTheirPresetsInOrder) {
    // The stars are given in neither the expected nor the reverse order, so the favourites list
    // cannot pass by keeping the order of starring. A sort that minded case would give Beta,
    // Charlie, alpha, not the expected alpha, Beta, Charlie.
    preset("Charlie")->setFavorite(true);
    preset("alpha")->setFavorite(true);
    preset("Beta")->setFavorite(true);
    auto panel = makePanel();
    ASSERT_EQ(panel->category(), 0);
    std::vector<std::string> groups;
    for (const auto& g : panel->rootGroups()) groups.push_back(g->name());
    // The built-in groups of the photo's kind, in the manager's order; their presets in the group's.
    EXPECT_EQ(groups, (std::vector<std::string>{"Portrait", "Default"}));
    EXPECT_EQ(shown(*panel), (std::vector<std::string>{"Face", "Bravo", "Charlie", "alpha"}));

    const struct {
        int category;
        std::vector<std::string> presets;
    } cases[] = {
        {1, {"alpha", "Beta", "Charlie"}},  // favourites, by name without regard to case
        {2, {"Beta", "zeta"}},              // "User Presets", by name
    };
    // Both of these categories are flat: their presets are enumerated although there are no root
    // groups.
    for (const auto& c : cases) {
        panel->setCategory(c.category);
        EXPECT_EQ(shown(*panel), c.presets) << c.category;
        EXPECT_TRUE(panel->rootGroups().empty());
    }
}

TEST_F(PresetsOutline, CategoryAndCollapsedGroupsAreRemembered) {
    auto defaults = vx::UserDefaults::standard();
    {
        auto panel = makePanel();
        // Absent reads as "Default": nothing is written for it.
        EXPECT_TRUE(defaults->objectForKey(vx::ui::kVXCategoryIndexKey).isNull());
        auto portrait = builtInGroup("Portrait");
        // The same collapse is reported twice on purpose: the list must hold "Portrait" once, not
        // once per call.
        panel->headerExpantionChanged(portrait, false);
        panel->headerExpantionChanged(portrait, false);
        EXPECT_EQ(collapsed(), std::vector<std::string>{"Portrait"});
        EXPECT_FALSE(panel->outlineView()->isItemExpanded(portrait.get()));

        // The group holding the active preset is never recorded.
        VXLayerCoordinator::activatePreset(preset("Bravo"));
        settle();
        panel->headerExpantionChanged(builtInGroup("Default"), false);
        EXPECT_EQ(collapsed(), std::vector<std::string>{"Portrait"});
        // Closing the group took the row of the active preset out of view. Opening it again must
        // bring the selection back to Bravo without a new activation.
        panel->headerExpantionChanged(builtInGroup("Default"), true);
        EXPECT_EQ(panel->outlineView()->selectedItem(), preset("Bravo").get());

        panel->setCategory(2);
        // The fallback of -1 tells an absent value from a stored 0. That matters for the step back
        // to category 0 below, which must be written out although 0 is also what an absent value
        // means.
        EXPECT_EQ(defaults->objectForKey(vx::ui::kVXCategoryIndexKey).toInt64(-1), 2);
        panel->setCategory(0);
        EXPECT_EQ(defaults->objectForKey(vx::ui::kVXCategoryIndexKey).toInt64(-1), 0);
        // The first panel ends on a category other than the default 0, so the second panel can
        // only come up with 1 by reading the stored value. The inner block destroys the first
        // panel before the second one is made.
        panel->setCategory(1);
    }
    ASSERT_TRUE(defaults->synchronize());
    auto panel = makePanel();
    EXPECT_EQ(panel->category(), 1);
    // The groups are listed in category 0, so the panel has to return there before their expansion
    // can be checked.
    panel->setCategory(0);
    EXPECT_FALSE(panel->outlineView()->isItemExpanded(builtInGroup("Portrait").get()));
    EXPECT_TRUE(panel->outlineView()->isItemExpanded(builtInGroup("Default").get()));
    // Opening it again takes it off the list.
    panel->headerExpantionChanged(builtInGroup("Portrait"), true);
    EXPECT_TRUE(collapsed().empty());
}

TEST_F(PresetsOutline, ChoosingAPresetIsOneUndoStepThatSetsTheOpacity) {
    auto panel = makePanel();
    auto bravo = preset("Bravo");
    // The amount differs from the layer's opacity of 100, so taking it over is visible as a change
    // to 40.
    bravo->setAmount(40);
    ASSERT_FLOAT_EQ(layer->opacity(), 100);
    clickRow(*panel, bravo);
    EXPECT_EQ(VXLayerCoordinator::activePreset(), bravo);
    EXPECT_FLOAT_EQ(layer->opacity(), 40);
    EXPECT_EQ(panel->outlineView()->selectedItem(), bravo.get());
    EXPECT_TRUE(bravo->expanded());
    EXPECT_EQ(panel->heightOfRowByItem(bravo.get()), VXPresetCellView::kExpandedHeight);
    EXPECT_EQ(panel->heightOfRowByItem(preset("Charlie").get()), VXPresetCellView::kCellHeight);
    // Besides the opacity, activation must have applied the preset's own settings, seen here as a
    // parameter that has left its default.
    const float changed = presetParameter()->value();
    EXPECT_NE(changed, presetParameter()->defaultValue());

    // Clicking the active row, or a group row, changes nothing.
    undo.closeAutomaticGroup();
    EXPECT_FALSE(panel->shouldSelectItem(bravo.get()));
    EXPECT_FALSE(panel->shouldSelectItem(builtInGroup("Portrait").get()));
    EXPECT_EQ(VXLayerCoordinator::activePreset(), bravo);

    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    settle();
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr);
    EXPECT_FLOAT_EQ(layer->opacity(), 100);
    // One undo took back both the preset and the opacity, and nothing remains. That proves the two
    // changes shared a step and the refused selections added none.
    EXPECT_FALSE(undo.canUndo());
    // Following the coordinator, the outline lets go of the row.
    EXPECT_EQ(panel->outlineView()->selectedItem(), nullptr);
}

TEST_F(PresetsOutline, ActivePresetInACollapsedGroupSelectsNoOtherRow) {
    auto panel = makePanel();
    // Closing the first group removes the row of Face above Charlie, so Charlie's row number drops
    // by one. A selection made from a remembered row number would land on the wrong preset.
    panel->headerExpantionChanged(builtInGroup("Portrait"), false);
    VXLayerCoordinator::activatePreset(preset("Charlie"));
    settle();
    EXPECT_EQ(panel->outlineView()->selectedItem(), preset("Charlie").get());
    // Charlie is still the selected preset when its own group closes. The next activation goes to
    // alpha, in that same closed group, so neither the old selection nor a neighbouring row may be
    // left selected.
    panel->headerExpantionChanged(builtInGroup("Default"), false);
    VXLayerCoordinator::activatePreset(preset("alpha"));
    settle();
    // Its group is closed: no row is selected, and certainly not another preset.
    EXPECT_EQ(panel->outlineView()->selectedItem(), nullptr);
}

TEST_F(PresetsOutline, StarWritesTheFavouriteAndButtonsFollowTheActivePreset) {
    auto panel = makePanel();
    panel->setCategory(2);
    auto beta = preset("Beta");
    auto* row = panel->cellForPreset(beta);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isStarShown());
    // The pointer's arrival is simulated by a direct call. A preset that is no favourite shows its
    // star only while hovered, so the star has to appear before it can be clicked.
    row->mouseEntered();
    ASSERT_TRUE(row->isStarShown());
    auto* star = row->starButton();
    WidgetEvents::click(star, QPointF(star->width() / 2.0, star->height() / 2.0));
    // Favourites are stored in a dictionary whose keys are the preset's hash written as decimal
    // text, not its name or path.
    const std::string key = std::to_string(beta->hash());
    EXPECT_TRUE(vx::UserDefaults::standard()->dictionaryForKey(kVXPresetFavoriteKey).contains(key));
    EXPECT_TRUE(beta->favorite());
    row->mouseExited();
    EXPECT_TRUE(row->isStarShown());  // a favourite's star stays

    // With no active preset there is nothing to delete, yet reset is already available. Delete
    // then needs an active preset that belongs to the user.
    EXPECT_FALSE(panel->deleteButton()->buttonEnabled());
    EXPECT_TRUE(panel->resetButton()->buttonEnabled());
    VXLayerCoordinator::activatePreset(beta);
    settle();
    EXPECT_TRUE(panel->deleteButton()->buttonEnabled());
    VXLayerCoordinator::activatePreset(preset("Bravo"));  // built in: not deletable
    settle();
    EXPECT_FALSE(panel->deleteButton()->buttonEnabled());
    panel->setPresetsEnabled(false);
    EXPECT_FALSE(panel->resetButton()->buttonEnabled());
}

TEST_F(PresetsOutline, RawBadgeFollowsTheManagersFlag) {
    auto panel = makePanel();
    EXPECT_FALSE(panel->isBadgeShown());
    // There is no settle() between setting the flag and checking the panel: badge and groups have
    // to follow within the call itself.
    manager->setIsRaw(true);
    EXPECT_TRUE(panel->isBadgeShown());
    // The badge is anchored by its right and bottom edges and is wider than the panel. At 260 by
    // 700, a badge of 285 by 61 ends 2 pixels short of the right edge, so it starts at x = -27 and
    // y = 639. QRect::right() and bottom() name the last pixel inside, hence the + 1.
    const QRect badge = panel->rawTechnologiesView()->geometry();
    EXPECT_EQ(badge.size(), QSize(285, 61));
    EXPECT_EQ(badge.right() + 1, panel->width() - 2);
    EXPECT_EQ(badge.bottom() + 1, panel->height());
    std::vector<std::string> groups;
    for (const auto& g : panel->rootGroups()) groups.push_back(g->name());
    EXPECT_EQ(groups, std::vector<std::string>{"Default RAW"});
    manager->setIsRaw(false);
    EXPECT_FALSE(panel->isBadgeShown());
}

TEST_F(PresetsOutline, AReloadOfTheSameRowsKeepsThemAndShowsTheirPresetsAsTheyAre) {
    auto panel = makePanel();
    auto bravo = preset("Bravo");
    auto* row = panel->cellForPreset(bravo);
    ASSERT_NE(row, nullptr);
    // The next photograph's layer becomes active: the same presets, the same rows.
    auto next = VXLayerController::create();
    next->setImage(makeImage(40, 30));
    // The amount changes before the new layer becomes active, so a row that is kept must be
    // refreshed with the 40 and not merely left alone.
    bravo->setAmount(40);
    VXLayerCoordinator::activateLayer(next->layers().front());
    settle();
    // Comparing the pointers checks that the very same cell widget survived the reload, not just
    // an equal one.
    EXPECT_EQ(panel->cellForPreset(bravo), row);
    EXPECT_EQ(row->slider()->value(), 40);

    // Another kind of photograph shows other groups: their rows are made.
    manager->setIsRaw(true);
    auto* rawRow = panel->cellForPreset(preset("Raw One"));
    ASSERT_NE(rawRow, nullptr);
    EXPECT_EQ(rawRow->labelImageName(), "preset_raw_label");
    // The user's presets stay for either kind; their rows take the kind's label.
    panel->setCategory(VXPresetsController::kCustom);
    auto* beta = panel->cellForPreset(preset("Beta"));
    ASSERT_NE(beta, nullptr);
    // The same cell must survive this change too, and only its label image switches from the RAW
    // one to the other.
    manager->setIsRaw(false);
    EXPECT_EQ(panel->cellForPreset(preset("Beta")), beta);
    EXPECT_EQ(beta->labelImageName(), "preset_tevo_label");
    // The fixture's layer is made active again while `next` still exists, so the coordinator does
    // not end the test on a layer whose controller is about to be destroyed.
    VXLayerCoordinator::activateLayer(layer);
    settle();
}

TEST_F(PresetsOutline, RowStatesFollowThePointerTheActivePresetAndEditing) {
    auto panel = makePanel();
    auto* bravo = panel->cellForPreset(preset("Bravo"));  // built in, with a picture
    ASSERT_NE(bravo, nullptr);
    // The look expected in one state: 0 at rest, 1 under the pointer, 2 for the active preset, 3
    // while the title is edited. The checks print the state number, which tells apart the calls
    // that share one lambda.
    struct Expect {
        int state;
        bool star, label, slider;
        QColor background;
        QString picture;
    };
    auto check = [](VXPresetCellView* row, const Expect& e) {
        EXPECT_EQ(row->state(), e.state);
        EXPECT_EQ(row->isStarShown(), e.star) << e.state;
        EXPECT_EQ(row->isLabelShown(), e.label) << e.state;
        EXPECT_EQ(row->isSliderShown(), e.slider) << e.state;
        EXPECT_EQ(row->rowBackground(), e.background) << e.state;
        EXPECT_EQ(row->backgroundPictureName(), e.picture) << e.state;
    };
    const QColor rest(56, 56, 56), active(83, 80, 60);
    check(bravo, {0, false, false, false, rest, "bravo_cell"});
    bravo->mouseEntered();
    check(bravo, {1, true, false, false, rest, "bravo_cell"});
    EXPECT_EQ(bravo->nameColor(), QColor(255, 208, 98));
    VXLayerCoordinator::activatePreset(preset("Bravo"));
    settle();
    // The cell is fetched again after the activation, so the test does not depend on the old
    // widget surviving it.
    bravo = panel->cellForPreset(preset("Bravo"));
    check(bravo, {2, true, true, true, active, "bravo_cell_on"});
    EXPECT_EQ(bravo->labelImageName(), "preset_tevo_label");

    // Editing the title and ending it: back to where it was.
    bravo->setEditing(true);
    EXPECT_EQ(bravo->state(), 3);
    EXPECT_EQ(bravo->nameColor(), QColor(Qt::black));
    bravo->setEditing(false);
    EXPECT_EQ(bravo->state(), 2);

    // A user preset has neither picture nor label, even when active; its description can be edited.
    panel->setCategory(2);
    VXLayerCoordinator::activatePreset(preset("Beta"));
    settle();
    auto* beta = panel->cellForPreset(preset("Beta"));
    check(beta, {2, true, false, true, active, ""});
    EXPECT_FALSE(beta->descriptionField()->isReadOnly());
    panel->setCategory(0);
    EXPECT_TRUE(panel->cellForPreset(preset("Charlie"))->descriptionField()->isReadOnly());
}

// A built-in description too long for its row ends after a whole word with
// an ellipsis, and the row's tooltip holds all of it; one that fits has none.
TEST_F(PresetsOutline, ALongDescriptionIsShortenedAtAWordAndReadableInFull) {
    const std::string text = "Strong luminance smoothing for high ISO night scenes with deep shadows and street lights";
    // The descriptions are set before the panel exists, so the cells are built with them.
    preset("Charlie")->setPresetDescription(text);
    preset("Bravo")->setPresetDescription(std::string("Night"));
    auto panel = makePanel();
    auto* row = panel->cellForPreset(preset("Charlie"));
    ASSERT_NE(row, nullptr);
    const QString full = QString::fromStdString(text);
    const QString shown = row->descriptionField()->text();
    // This is an ASSERT because the next step removes the last character as the ellipsis. U+2026
    // is a single QChar, so chopped(1) takes off exactly that.
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    const QString words = shown.chopped(1);
    // The added space is what proves a whole word: "Strong luminance" followed by a space occurs
    // at the start of the text, while "Strong lumin" followed by a space does not.
    EXPECT_TRUE(full.startsWith(words + ' ')) << shown.toStdString() << ": cut at a word";
    EXPECT_EQ(row->descriptionField()->toolTip(), full);
    EXPECT_EQ(row->fullDescription(), full);
    auto* bravo = panel->cellForPreset(preset("Bravo"));
    EXPECT_EQ(bravo->descriptionField()->text(), "Night");
    EXPECT_TRUE(bravo->descriptionField()->toolTip().isEmpty());

    // The rule itself, against the field's own font.
    const QFontMetrics metrics(row->descriptionField()->font());
    const QString ellipsis(QChar(0x2026));
    // Three outcomes: a width exactly equal to the text leaves it whole; room for the first word
    // and the ellipsis, with a pixel to spare, cuts after that word; a single word that does not
    // fit has no place to cut, so the result is Qt's own cut between letters.
    const struct {
        QString text;
        int width;
        QString expected;
    } cases[] = {
        {"two words", metrics.horizontalAdvance("two words"), "two words"},
        {"two words", metrics.horizontalAdvance("two" + ellipsis) + 1, "two" + ellipsis},
        {"Unbreakable", metrics.horizontalAdvance("Unb") , metrics.elidedText("Unbreakable", Qt::ElideRight, metrics.horizontalAdvance("Unb"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXPresetCellView::wordElidedText(c.text, metrics, c.width), c.expected) << c.text.toStdString();
}

TEST_F(PresetsOutline, AmountSliderFollowsOpacityAndADragIsOneUndoStep) {
    auto panel = makePanel();
    auto bravo = preset("Bravo");
    clickRow(*panel, bravo);
    undo.closeAutomaticGroup();
    // The history is emptied after the click, and again after the opacity change below, so the
    // final canUndo() and undo() can only concern the drag.
    undo.removeAllActions();
    auto* row = panel->cellForPreset(bravo);
    ASSERT_TRUE(row->isSliderShown());
    // The opacity is changed on the layer, not through the slider. Both the slider and the active
    // preset's amount must follow it.
    layer->setOpacity(70);
    settle();
    EXPECT_DOUBLE_EQ(row->slider()->value(), 70);
    EXPECT_DOUBLE_EQ(bravo->amount(), 70);
    undo.closeAutomaticGroup();
    undo.removeAllActions();

    // A drag across the slider: many value changes in many turns, one undo step.
    auto* body = row->slider()->sliderView();
    const double y = body->height() / 2.0;
    WidgetEvents::press(body, QPointF(body->width() * 0.5, y));
    // Closing the automatic group after every move imitates separate turns of the event loop. If
    // the drag did not hold its changes together, the one undo below would go back a single move
    // and not all the way to 70.
    for (double f : {0.4, 0.35, 0.3, 0.25}) {
        WidgetEvents::move(body, QPointF(body->width() * f, y), Qt::LeftButton);
        settle();
        undo.closeAutomaticGroup();
    }
    WidgetEvents::release(body, QPointF(body->width() * 0.25, y));
    settle();
    undo.closeAutomaticGroup();
    const float dragged = layer->opacity();
    // Only the direction is checked, since the exact value depends on the slider's geometry.
    EXPECT_LT(dragged, 70);
    EXPECT_DOUBLE_EQ(bravo->amount(), dragged);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    settle();
    EXPECT_FLOAT_EQ(layer->opacity(), 70);
}

// --- Commands ---

TEST_F(PresetsOutline, OnlyUserPresetRowsHaveTheFiveCommands) {
    auto panel = makePanel();
    EXPECT_EQ(panel->cellForPreset(preset("Bravo"))->menu(), nullptr);
    panel->setCategory(2);
    QMenu* menu = panel->cellForPreset(preset("Beta"))->menu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Show in Finder", "Delete", "Rename", "Export...", "Update with Current Settings"}));

    std::vector<std::string> revealed;
    // The hook is static and captures the local `revealed` by reference, so it has to be cleared
    // before the test ends, or it would refer to a destroyed vector.
    VXPresetCommands::setRevealHook([&](const std::string& p) { revealed.push_back(p); });
    menu->actions()[0]->trigger();
    VXPresetCommands::setRevealHook(nullptr);
    EXPECT_EQ(revealed, std::vector<std::string>{preset("Beta")->path()});
}

TEST_F(PresetsOutline, RenameAcceptsItsOwnNameAndRefusesTakenOrBlankNames) {
    auto panel = makePanel();
    auto beta = preset("Beta");
    // The path is copied now because the last case renames the file, and the old location must
    // then be found empty.
    const fs::path before = beta->path();
    const struct {
        const char* typed;
        bool accepted;
        bool alert;
        const char* name;
    } cases[] = {
        {"Beta", true, false, "Beta"},     // exactly its name: nothing happens
        {"BETA", false, true, "Beta"},     // its own name in other letters is taken
        {"charlie", false, true, "Beta"},  // a built-in preset's name, any case
        {"   ", false, false, "Beta"},     // only spaces: refused without a word
        {"a:b", false, true, "Beta"},      // would come back from the file as "a/b"
        {"Gamma ", true, false, "Gamma "},
    };
    // The cases run in order on one preset. Those before the last must leave it called "Beta", so
    // the case that really renames has to stay at the end.
    for (const auto& c : cases) {
        dialogs->alerts.clear();
        QString name = QString::fromUtf8(c.typed);
        // The flag starts as the opposite of the expected answer, so a call that forgot to set it
        // would fail in every case.
        bool accept = !c.accepted;
        panel->renamePreset(beta, name, accept);
        EXPECT_EQ(accept, c.accepted) << c.typed;
        EXPECT_EQ(dialogs->alerts.size(), c.alert ? 1u : 0u) << c.typed;
        EXPECT_EQ(beta->name(), c.name) << c.typed;
    }
    EXPECT_FALSE(fs::exists(before));
    // The trailing space is kept in the file name as well as in the preset's name.
    EXPECT_TRUE(fs::exists(user / "User Presets" / "Gamma .vqp"));

    dialogs->alerts.clear();
    // Taken by the user preset "zeta", again without regard to case.
    QString taken = "ZETA";
    bool accept = true;
    panel->renamePreset(beta, taken, accept);
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "Can't rename preset");
    EXPECT_EQ(dialogs->alerts[0].informativeText, "This name is already taken");
    EXPECT_EQ(dialogs->alerts[0].defaultButton, "O\u041A");  // the second letter is a Cyrillic Ka

    // With another modal window up the name is refused all the same, silently.
    dialogs->alerts.clear();
    dialogs->modalRunning = true;
    accept = true;
    panel->renamePreset(beta, taken, accept);
    EXPECT_FALSE(accept);
    EXPECT_TRUE(dialogs->alerts.empty());
}

TEST_F(PresetsOutline, DeleteAsksAndClearsTheActivePresetWithoutUndo) {
    auto panel = makePanel();
    panel->setCategory(2);
    auto beta = preset("Beta");
    const fs::path file = beta->path();
    VXLayerCoordinator::activatePreset(beta);
    settle();
    undo.closeAutomaticGroup();
    // The activation itself can be undone. Emptying the history here means that canUndo() staying
    // false at the end shows the deletion registered nothing.
    undo.removeAllActions();
    const float value = presetParameter()->value();

    // One answer is scripted and the first call uses it up, so the file stays. The second call
    // finds none left and gets the service's default, which lets the deletion go ahead.
    dialogs->answers = {VXDialogService::kAlternateReturn};
    panel->deleteSelectedPreset();
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "Remove preset 'Beta'?");
    EXPECT_EQ(dialogs->alerts[0].defaultButton, "Yes");
    EXPECT_EQ(dialogs->alerts[0].alternateButton, "Cancel");
    EXPECT_TRUE(fs::exists(file));

    panel->deleteSelectedPreset();
    settle();
    undo.closeAutomaticGroup();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(VXLayerCoordinator::activePreset(), nullptr);
    EXPECT_FLOAT_EQ(presetParameter()->value(), value);  // the layer keeps its settings
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(shown(*panel), std::vector<std::string>{"zeta"});
}

TEST_F(PresetsOutline, UpdateStoresTheCurrentSettingsOrSaysWhyNot) {
    auto panel = makePanel();
    panel->setCategory(2);
    auto zeta = preset("zeta");
    auto* row = panel->cellForPreset(zeta);
    const vx::Bytes before = readBytes(zeta->path());

    // Nothing changed on the layer: nothing to store.
    panel->itemSelected(VXPresetCommands::kUpdate, row);
    ASSERT_EQ(dialogs->sheets.size(), 1u);
    EXPECT_EQ(dialogs->sheets[0].messageText, "This action will overwrite \"zeta\" preset settings. Continue?");
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_EQ(dialogs->errors[0].localizedDescription(), "No parameters are changed");
    EXPECT_EQ(dialogs->errors[0].code(), -1);
    EXPECT_EQ(readBytes(zeta->path()), before);

    // Cancelled: nothing either.
    changedLook(0.9f);
    dialogs->answers = {VXDialogService::kAlternateReturn};
    panel->itemSelected(VXPresetCommands::kUpdate, row);
    EXPECT_EQ(readBytes(zeta->path()), before);

    panel->itemSelected(VXPresetCommands::kUpdate, row);
    EXPECT_NE(readBytes(zeta->path()), before);
    EXPECT_EQ(VXLayerCoordinator::activePreset(), zeta);
    EXPECT_EQ(dialogs->errors.size(), 1u);

    // The file cannot be written: the old parameters come back.
    const auto saved = zeta->hash();
    fs::remove(zeta->path());
    // A directory at the file's path makes the write fail whatever the permissions of the user
    // running the tests.
    fs::create_directories(zeta->path());  // a folder where the file was
    changedLook(0.1f);
    panel->itemSelected(VXPresetCommands::kUpdate, row);
    ASSERT_EQ(dialogs->errors.size(), 2u);
    EXPECT_EQ(dialogs->errors[1].localizedDescription(), "Could not save preset.");
    EXPECT_EQ(dialogs->errors[1].domain(), VXPresetsController::kErrorDomain);
    EXPECT_EQ(zeta->hash(), saved);
}

TEST_F(PresetsOutline, ExportReplacesTheChosenFileInOneStep) {
    auto panel = makePanel();
    panel->setCategory(2);
    auto beta = preset("Beta");
    const fs::path out = root / "exported";
    fs::create_directories(out);
    // The temporary stream is destroyed at the end of the statement, so the old file is written
    // and closed before the export replaces it.
    std::ofstream(out / "Beta.vqp") << "an older file";
    // One answer for each export below: a file that already exists, a path in a folder that does
    // not exist, and no value for a cancelled panel.
    dialogs->savePanelAnswers = {(out / "Beta.vqp").string(), (root / "missing" / "x.vqp").string(), std::nullopt};

    panel->itemSelected(VXPresetCommands::kExport, panel->cellForPreset(beta));
    EXPECT_EQ(dialogs->proposedNames.back(), "Beta.vqp");
    // The export is a byte-for-byte copy of the preset's file, with nothing left of the older
    // contents.
    EXPECT_EQ(readBytes(out / "Beta.vqp"), readBytes(beta->path()));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    EXPECT_TRUE(dialogs->errors.empty());

    // A place that cannot be written is reported; cancelling does nothing.
    panel->itemSelected(VXPresetCommands::kExport, panel->cellForPreset(beta));
    EXPECT_EQ(dialogs->errors.size(), 1u);
    panel->itemSelected(VXPresetCommands::kExport, panel->cellForPreset(beta));
    EXPECT_EQ(dialogs->errors.size(), 1u);
}

// --- Drops and the trash area ---

TEST_F(PresetsOutline, DroppingAnOldFormatFileFromElsewhereNeverDeletesIt) {
    auto panel = makePanel();
    // An old preset file (an array of parameters) somewhere outside the preset folders.
    auto parameter = VXParameter::parameterWithName("Amount", 0, 100, 0, "TestEffect_Amount");
    vx::ArchiveObject::ObjectDictionary old{
        {"VXPresetParametersKey", vx::ArchiveObject(vx::ArchiveObject::ObjectArray{vx::ArchiveObject(parameter)})}};
    auto bytes = vx::KeyedArchiver::archivedDataWithRootObject(vx::ArchiveObject(old));
    ASSERT_TRUE(bytes);
    const fs::path outside = root / "Downloads" / "Old.vqp";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    // And one dropped into the user's own folder after it was read.
    const fs::path inside = user / "User Presets" / "Old.vqp";
    fs::copy_file(outside, inside);

    for (const fs::path& file : {outside, inside}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        // The targets are no item, the user's group and a preset row. The casts give the braced
        // list one element type, without which the loop would not compile.
        for (const void* target : {static_cast<const void*>(nullptr), static_cast<const void*>(userGroup().get()),
                                   static_cast<const void*>(preset("Bravo").get())}) {
            EXPECT_FALSE(panel->validateDrop(&data, target).allowed);
            // acceptDrop() is called although validateDrop() has just refused, so it must turn the
            // file down by itself and not rely on being asked second.
            EXPECT_FALSE(panel->acceptDrop(&data, target));
        }
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

TEST_F(PresetsOutline, TrashTakesUserPresetsAndFoldersButDeletesOnlyPresets) {
    auto panel = makePanel();
    auto info = [](const fs::path& p) {
        vx::ui::VXTrashViewDelegate::DraggingInfo i;
        i.urls = {QUrl::fromLocalFile(QString::fromStdString(p.string()))};
        return i;
    };
    // Both paths are copied before anything is dropped, since beta's file is gone by the time it
    // is checked.
    const fs::path folder = userGroup()->path();
    const fs::path beta = preset("Beta")->path();
    EXPECT_TRUE(panel->trashViewShouldTrashInfo(panel->trashView(), info(folder)));
    EXPECT_TRUE(panel->trashViewShouldTrashInfo(panel->trashView(), info(beta)));
    EXPECT_FALSE(panel->trashViewShouldTrashInfo(panel->trashView(), info(builtIn / "Default" / "Bravo.vqp")));

    // A folder is accepted and the operation reports success, yet the folder stays and no question
    // is asked. A true result therefore does not mean that something was deleted.
    EXPECT_TRUE(panel->trashViewPerformDragOperation(panel->trashView(), info(folder)));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(dialogs->alerts.empty());
    // No answer is scripted, so the question gets the service's default and the deletion goes
    // through.
    EXPECT_TRUE(panel->trashViewPerformDragOperation(panel->trashView(), info(beta)));
    EXPECT_EQ(dialogs->alerts.size(), 1u);  // asked first
    EXPECT_FALSE(fs::exists(beta));
}

}  // namespace
