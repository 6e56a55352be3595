// The texture chooser and the texture cell: the grid at its numbers, the
// group shown for a selection, the title rule, a custom file as outside input
// (checked by the image loader; a refused file brings an alert and changes
// nothing), and the cell writing its parameter with undo that restores the
// blend mode.
#include "panels/textures/TextureTestSupport.h"

#include "engine/VXCustomCellParameter.h"
#include "platform/Localization.h"
#include "platform/TypeIdentifiers.h"
#include "ui/panels/textures/VXCellChooserPresenter.h"
#include "ui/panels/textures/VXDirtAndScratchesCell.h"
#include "ui/panels/textures/VXDirtAndScratchesGroupSelectionControl.h"
#include "ui/panels/textures/VXDirtAndScratchesTypeSelectionController.h"
#include "ui/panels/textures/VXImageButton.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QAction>
#include <QMenu>

using namespace texturestest;
using vx::ui::VXDirtAndScratchesCell;
using vx::ui::VXTexture;
using Chooser = vx::ui::VXDirtAndScratchesTypeSelectionController;

// Covers the path from a grid of numbers to a texture stored in a parameter. Plain tests check the
// layout, the titles and the scroll target through static functions. The fixture then builds a
// small catalogue on disk, and the chooser turns it into groups and buttons that answer through
// one callback. That callback carries a chosen texture, an empty one for a reset, or null for a
// close. The cell test drives the same chooser through its popover and follows the value into the
// parameter and back through undo.
TEST(TextureChooserGrid, GeometryAtTheNumbers) {
    struct Case {
        double width;
        std::vector<std::size_t> groups;
        qint64 perLine;
        double space, height;
    };
    // Both widths agree with space = (width - 62 - 70 * n) / n for n buttons per line: 18 / 4 =
    // 4.5 and -32 / 1 = -32. Each line takes 70 + space, so nine buttons need three lines of 74.5,
    // eight need two, and two buttons need one line of 74.5, which is raised to 100.
    const Case cases[] = {
        {360, {9}, 4, 4.5, 3 * 74.5},
        {360, {8}, 4, 4.5, 2 * 74.5},
        {360, {2}, 4, 4.5, 100},  // the scroll view's height is the least
        // Narrower than one button and a margin: still one per line.
        {100, {3}, 1, -32, 3 * 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups[0]);
        const auto g = Chooser::gridGeometry(c.width, 100, c.groups);
        // numberOfRows is compared with the buttons per line, not with the lines: it is 4 where
        // nine buttons fill three lines.
        EXPECT_EQ(g.numberOfRows, c.perLine);
        EXPECT_DOUBLE_EQ(g.space, c.space);
        EXPECT_DOUBLE_EQ(g.containerHeight, c.height);
    }
    // Buttons: x = 33 then 107 on a line; lines 74.5 apart from the top.
    EXPECT_EQ(Chooser::buttonFrame(0, 4, 4.5, 223.5), QRectF(33, 151, 70, 70));
    // The positions are whole numbers although the step is 74.5, so the fractions are cut off: the
    // second x is 107, not 107.5.
    EXPECT_EQ(Chooser::buttonFrame(1, 4, 4.5, 223.5), QRectF(107, 151, 70, 70));
    EXPECT_EQ(Chooser::buttonFrame(4, 4, 4.5, 223.5), QRectF(33, 76, 70, 70));
    // Index 8 opens the third line at four per line, and the last line ends up nearest to y = 0.
    EXPECT_EQ(Chooser::buttonFrame(8, 4, 4.5, 223.5), QRectF(33, 2, 70, 70));
}

TEST(TextureChooserGrid, TitleShowsTheTranslatedWordAndTheNumber) {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/quenara-strings-XXXXXX";
    const std::string folder = mkdtemp(tmpl);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the language is loaded.
    std::ofstream(folder + "/Localizable.xt.strings") << "\"Paper\" = \"Papier\";\n\"Paper  1\" = \"Whole\";\n";
    const char* old = std::getenv("QUENARA_RESOURCES");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves just to tell an unset variable from an empty one.
    const std::string previous = old ? old : "";
    ::setenv("QUENARA_RESOURCES", folder.c_str(), 1);
    // The folder has to be in the environment first, and the language code matches the one in the
    // strings file's name.
    vx::Localization::setLanguage("xt");
    struct Case {
        const char* id;
        const char* title;
    };
    // An entry for the whole id comes first, as the id with two spaces shows. Otherwise a word
    // followed by a number has its word translated and its number kept. Three parts, or a word
    // without an entry, come back unchanged.
    const Case cases[] = {
        {"Paper 1", "Papier 1"}, {"Paper", "Papier"}, {"Paper  1", "Whole"}, {"Paper 1 b", "Paper 1 b"}, {"Film 2", "Film 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Chooser::titleForTextureID(c.id).toStdString(), c.title) << c.id;
    // Language and environment belong to the whole process, so both are put back for the tests
    // that run later. A variable that was not set is removed again instead of being left empty.
    vx::Localization::setLanguage("en");
    if (old)
        ::setenv("QUENARA_RESOURCES", previous.c_str(), 1);
    else
        ::unsetenv("QUENARA_RESOURCES");
    fs::remove_all(folder);
}

// Gives each test a catalogue of seven textures in three groups. Paper has five so that, at four
// per line, one group wraps onto a second line. Film 1 and Paper 1 have a default blend mode, and
// the others have none.
class TextureChooser : public TextureFixture {
protected:
    void SetUp() override {
        // The base class goes first because the folders written to below come from it.
        TextureFixture::SetUp();
        for (int i = 1; i <= 5; ++i)
            writeImage(catalogue / "Paper" / ("Paper " + std::to_string(i) + ".png"), 40, 40, QColor(200, 190, 170));
        writeImage(catalogue / "Metal" / "Metal 1.png", 40, 40, QColor(120, 120, 130));
        writeImage(catalogue / "Film" / "Film 1.png", 40, 40, QColor(60, 60, 60));
        // The manager is installed once the images are on disk, so that its scan finds them.
        manager = install(writeDefaults({{"Film 1", "Screen"}, {"Paper 1", "Multiply"}}));
    }
    // Counts the pushed buttons across all groups, including hidden ones, so a button left pushed
    // in another group is noticed.
    static int pushedCount(Chooser& chooser) {
        int n = 0;
        for (const auto& [id, b] : chooser.textureIDToButtomMap()) n += b->pushed();
        return n;
    }
    std::shared_ptr<vx::ui::VXTexturesManager> manager;
};

TEST_F(TextureChooser, GroupsButtonsAndSelection) {
    Chooser chooser;
    EXPECT_EQ(chooser.numberOfRows(), 4);
    EXPECT_DOUBLE_EQ(chooser.space(), 4.5);
    ASSERT_EQ(chooser.groupViews().size(), 3u);
    ASSERT_EQ(chooser.textureIDToButtomMap().size(), 7u);
    auto* second = chooser.textureIDToButtomMap().at("Paper 2");
    // The second button stands at the same x as in the plain geometry test, which ties the live
    // layout to those numbers.
    EXPECT_EQ(second->modelFrame().x(), 107);
    EXPECT_EQ(chooser.groupsContainer()->height(), Chooser::kScrollHeight);  // two lines fit the scroll view

    // Nothing chosen, or a texture of no group: "Paper" shows, nothing pushed.
    EXPECT_EQ(chooser.groupSelectionControl()->selectedSegmentTag(), 0);
    // This texture is readable but lies outside the catalogue, so it has no button to push and no
    // group to switch to.
    chooser.setSelectedTexture(VXTexture::textureWithPath(writeImage(root / "elsewhere.png", 8, 8, Qt::red)));
    EXPECT_EQ(chooser.groupSelectionControl()->selectedSegmentTag(), 0);
    EXPECT_EQ(pushedCount(chooser), 0);
    EXPECT_FALSE(chooser.groupViews().at(0)->isHidden());
    EXPECT_TRUE(chooser.groupViews().at(2)->isHidden());

    // Segment tags and group views share one numbering: 0 is Paper, 1 Metal and 2 Film. Selecting
    // a texture changes the segment, the pushed button and the visible group together.
    chooser.setSelectedTexture(manager->textures().at("Film")[0]);
    EXPECT_EQ(chooser.groupSelectionControl()->selectedSegmentTag(), 2);
    EXPECT_TRUE(chooser.textureIDToButtomMap().at("Film 1")->pushed());
    EXPECT_FALSE(chooser.groupViews().at(2)->isHidden());
    EXPECT_TRUE(chooser.groupViews().at(0)->isHidden());

    // The same thumbnail twice: handed over each time, one button pushed.
    std::vector<std::shared_ptr<VXTexture>> answers;
    chooser.setCallback([&](const std::shared_ptr<VXTexture>& t) { answers.push_back(t); });
    auto* metal = chooser.textureIDToButtomMap().at("Metal 1");
    metal->sendAction();
    metal->sendAction();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1]->textureID(), "Metal 1");
    EXPECT_EQ(pushedCount(chooser), 1);
    EXPECT_TRUE(metal->pushed());
    EXPECT_EQ(chooser.groupSelectionControl()->selectedSegmentTag(), 1);

    // Reset and close use the same callback but must stay distinguishable: the first hands over a
    // texture that is empty, the second hands over null.
    chooser.onReset();
    chooser.onClose();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[2]->isEmpty());
    EXPECT_EQ(answers[3], nullptr);

    // Thumbnails arrive later, plain and bordered.
    ASSERT_TRUE(settleUntil([&] { return !metal->image().isNull() && !metal->alternateImage().isNull(); }));
    EXPECT_EQ(metal->image().size(), QSize(70, 70));
    // The sample is on the left edge at half height, where the alternate image has its border.
    EXPECT_EQ(metal->alternateImage().pixel(0, 35), VXTexture::borderColor().rgb());
}

TEST_F(TextureChooser, CustomFileIsCheckedBeforeItBecomesATexture) {
    const std::string good = writeImage(root / "My Scan.png", 30, 20, QColor(10, 200, 10));
    const std::string broken = (root / "broken.jpg").string();
    // The name ends in a listed extension, so the refusal has to come from reading the contents
    // and not from the name.
    writeText(broken, std::string("\xFF\xD8\xFF\xE0", 4) + "truncated");
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        bool texture;
        int alerts;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false, 0},
        {"undecodable", broken, false, 1},
        {"missing", (root / "gone.png").string(), false, 1},
        {"image", good, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chooser for each row keeps events and selection from carrying over.
        Chooser chooser;
        std::vector<std::string> events;
        std::shared_ptr<VXTexture> received;
        chooser.setCallback([&](const std::shared_ptr<VXTexture>& t) {
            // Null means that the chooser asks to be closed, so it is logged under its own word
            // and not kept as a result.
            events.push_back(t ? "texture" : "close");
            if (t) received = t;
        });
        // The dialogs object is shared by the rows, so alerts from the previous row would
        // otherwise be counted again.
        dialogs->alerts.clear();
        dialogs->openAnswers = {c.answer};
        dialogs->onOpenPanel = [&] { events.push_back("panel"); };
        chooser.onLoadCustomPreset();
        // The types photos open by: a texture is read the same way.
        EXPECT_EQ(dialogs->openPanelExtensions, vx::ui::VXTexturesManager::imageFileTypes());
        for (const auto& extension : vx::TypeIdentifiers::readableExtensions())
            EXPECT_NE(std::find(dialogs->openPanelExtensions.begin(), dialogs->openPanelExtensions.end(), extension),
                      dialogs->openPanelExtensions.end())
                << extension;
        // The close request comes before the file panel, whatever is picked afterwards. A
        // cancelled and a refused file give the same two events and differ in the alert count.
        std::vector<std::string> expected = {"close", "panel"};
        if (c.texture) expected.push_back("texture");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(int(dialogs->alerts.size()), c.alerts);
        if (c.alerts) {
            EXPECT_FALSE(dialogs->alerts[0].informativeText.empty());
        }
        if (c.texture) {
            ASSERT_TRUE(received);
            // The id of a custom file is its name with the extension. The defaults list has no
            // entry for it, so the blend mode is 0.
            EXPECT_EQ(received->textureID(), "My Scan.png");
            EXPECT_EQ(received->texturePath(), good);
            EXPECT_EQ(received->blendMode(), 0);
        }
    }
}

TEST_F(TextureChooser, CellWritesItsParameterAndUndoRestoresTheBlendMode) {
    VXDirtAndScratchesCell::registerInterface(vx::ui::InterfaceRegistry::shared());
    auto cell = vx::ui::VXCellView::cell<VXDirtAndScratchesCell>();
    ASSERT_TRUE(cell);
    auto parameter = VXCustomCellParameter::parameterWithCellClass(VXDirtAndScratchesCell::kClassName,
                                                                   vx::Array{VXTexture::emptyTexture()->toValue()});
    parameter->setEnabled(true);
    cell->setItem(parameter);
    cell->show();
    // No texture: no picture, the pop-up off, the prompt shown.
    EXPECT_FALSE(cell->selectTextureView()->isHidden());
    EXPECT_FALSE(cell->popupButton()->buttonEnabled());
    EXPECT_TRUE(cell->button()->title().isEmpty());

    cell->button()->sendAction();
    vx::MainQueue::advance(0.1);
    vx::MainQueue::runUntilIdle();
    ASSERT_TRUE(vx::ui::VXPopoverManager::sharedManager().popoverIsPresented());
    auto* chooser = cell->selectionController();
    // Keeps hold of the catalogue's own object, to show later that editing the cell's texture
    // leaves it alone.
    auto film = manager->textures().at("Film")[0];
    chooser->textureIDToButtomMap().at("Film 1")->sendAction();
    vx::MainQueue::runOnce();
    EXPECT_EQ(VXTexture::fromValue(parameter->values().at(0))->textureID(), "Film 1");
    // Tag 5 is Screen, which Film 1 takes from the defaults list. The pop-up is switched on by the
    // same choice.
    EXPECT_EQ(cell->popupButton()->selectedTag(), 5);
    EXPECT_TRUE(cell->popupButton()->buttonEnabled());
    EXPECT_TRUE(cell->selectTextureView()->isHidden());
    EXPECT_EQ(cell->button()->title().toStdString(), "Film 1");

    // Blend mode Multiply from the pop-up's menu.
    for (QAction* item : cell->popupButton()->popUpMenu()->actions())
        if (item->data().toLongLong() == 4) cell->popupButton()->onPopUpMenuItem(item);
    // Ends the turn, so the blend mode becomes an undo step apart from the choice of the texture.
    vx::MainQueue::runOnce();
    EXPECT_EQ(VXTexture::fromValue(parameter->values().at(0))->blendMode(), 4);
    EXPECT_EQ(film->blendMode(), 5);  // the catalogue's texture keeps its default

    // The first undo takes back the mode alone, from 4 to 5, and keeps the texture. The second
    // takes back the texture itself.
    undo.undo();
    EXPECT_EQ(VXTexture::fromValue(parameter->values().at(0))->blendMode(), 5);
    EXPECT_EQ(cell->popupButton()->selectedTag(), 5);
    undo.undo();
    EXPECT_TRUE(VXTexture::fromValue(parameter->values().at(0))->isEmpty());
    EXPECT_FALSE(cell->selectTextureView()->isHidden());

    // Reset hands over the empty texture: no picture, pop-up off.
    chooser->onChangeTexture(chooser->textureIDToButtomMap().at("Paper 1"));
    // Called without running the queue in between, so the parameter has to be empty as soon as the
    // call returns.
    chooser->onReset();
    EXPECT_TRUE(VXTexture::fromValue(parameter->values().at(0))->isEmpty());
    EXPECT_FALSE(cell->popupButton()->buttonEnabled());
    chooser->onClose();
    EXPECT_FALSE(vx::ui::VXPopoverManager::sharedManager().popoverIsPresented());
}

// The visible part covers 100 to 400. A button at 120 has 20 points above it, so the target is 120
// - 50 = 70. One ending at 400 needs 450 visible, so the target is 450 - 300 = 150. The last row
// gives 20 - 50 = -30, which shows that the result is not clamped at zero.
TEST(ChooserPresenter, ScrollKeepsFiftyPointsAroundTheButton) {
    struct Case {
        double buttonY, buttonH, target;
    };
    // The visible part of the outline starts at 100 and is 300 high (y grows downward).
    const Case cases[] = {
        {120, 100, 70},   // too close to the top: 50 above the button
        {300, 100, 150},  // too close to the bottom: 50 below the button
        {200, 100, 100},  // room on both sides: no scrolling
        {20, 40, -30},    // above the visible part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttonY);
        EXPECT_EQ(vx::ui::VXCellChooserPresenter::scrollTargetY(QRectF(0, 100, 260, 300), QRectF(10, c.buttonY, 100, c.buttonH)),
                  c.target);
    }
}
