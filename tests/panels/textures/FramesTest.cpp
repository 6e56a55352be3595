// Frames: the model's names, equality and stored values, the tiles, the
// chooser's grid and selection, and the frame cell writing its parameter.
#include "panels/textures/TextureTestSupport.h"

#include "engine/VXCustomCellParameter.h"
#include "ui/panels/textures/VXFrame.h"
#include "ui/panels/textures/VXFramesCellView.h"
#include "ui/panels/textures/VXFramesSelectionViewController.h"
#include "ui/panels/textures/VXImageButton.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/services/VXPopoverManager.h"
#include "widgets/WidgetTestEnvironment.h"

#include <QLabel>
#include <QScrollArea>

using namespace texturestest;
using vx::ui::VXFrame;
using vx::ui::VXFramesCellView;
using vx::ui::VXFramesSelectionViewController;

// Goes from plain values outward to the live cell. Frames are first handled as values that are
// built, compared, stored and drawn. The tile arithmetic follows, then the chooser that places its
// buttons by it and reports presses through a callback. The fixture tests put that chooser behind
// a cell, where a choice passes from the callback into the parameter and comes back through undo.
// Those tests share the main queue and the popover manager, so the queue has to run between a
// press and a look at the popover.
TEST(Frame, NamesOfTheBuiltInList) {
    const auto frames = VXFrame::builtInFrames();
    ASSERT_EQ(frames.size(), 12u);
    struct Case {
        std::size_t index;
        const char* name;
        std::int32_t simple;
        float scale;
        std::optional<std::string> preview;
        const char* image;
    };
    // Indexes 3 and 4 share the simple flag but differ in scale, so neither value can stand in for
    // the other. The last row is the empty frame: it has no preview name at all, yet still answers
    // with a frame image name.
    const Case cases[] = {
        {0, "G&A Frame 1", 0, 0.6f, "frame_preview_1_g4", "frame_1_g4"},
        {3, "G&A Frame 4", 1, 0.6f, "frame_preview_4_g4", "frame_4_g4"},
        {4, "G&A Frame 5", 1, 0.3f, "frame_preview_5_g4", "frame_5_g4"},
        {10, "G&A Frame 11", 1, 1.0f, "frame_preview_11_g4", "frame_11_g4"},
        {11, "", 0, 0.0f, std::nullopt, "frame_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VXFrame& f = frames[c.index];
        EXPECT_EQ(f.name(), c.name);
        EXPECT_EQ(f.simple_frame(), c.simple);
        EXPECT_EQ(f.scale(), c.scale);
        EXPECT_EQ(f.previewImageName(), c.preview);
        EXPECT_EQ(f.frameImageName(), c.image);
        EXPECT_EQ(f.isEmpty(), c.index == 11);
        if (!f.isEmpty()) {
            EXPECT_EQ(f.cat_name(), "Grunge");
            EXPECT_EQ(f.gal_idx(), 4);
            EXPECT_EQ(f.under(), 1);
            // Frame numbers start at 1 and list indexes at 0, so index 4 carries frm_idx 5, in
            // step with the number in its name.
            EXPECT_EQ(f.frm_idx(), int(c.index) + 1);
        }
    }
    EXPECT_EQ(frames[11], VXFrame::emptyFrame());
    EXPECT_NE(frames[0], frames[1]);
    // Equal frames must hash alike, and a copy is the simplest equal pair.
    EXPECT_EQ(frames[0].hash(), VXFrame(frames[0]).hash());
}

TEST(Frame, StoredValueKeepsAllSevenFields) {
    const VXFrame f("Grunge", "G&A Frame 5", 4, 5, 1, 1, 0.3f);
    const vx::Value v = f.toValue();
    // The keys are checked one by one before the round trip, because an encoder and a decoder that
    // agreed on a wrong key would still give back an equal frame.
    for (const char* key : {"_cat_name", "_name", "_gal_idx", "_frm_idx", "_under", "_simple_frame", "_scale"})
        EXPECT_NE(v.get(key), nullptr) << key;
    EXPECT_EQ(VXFrame::fromValue(v), f);
    // Each field takes part in equality.
    VXFrame g = f;
    // A difference of 0.00001 is enough to make two frames unequal, so the scale is not compared
    // with a tolerance that wide.
    g.setScale(0.30001f);
    EXPECT_NE(g, f);
    // Starting again from f leaves the next setter as the sole difference; otherwise the changed
    // scale would already make the frames unequal.
    g = f;
    g.setUnder(0);
    EXPECT_NE(g, f);
    EXPECT_EQ(VXFrame::fromValue(vx::Value("junk")), VXFrame::emptyFrame());
}

TEST(Frame, TilesDrawTheNoFrameCardAndTheSelectionOutline) {
    // The size is in points while pixel() counts device pixels, so the two samples do not depend
    // on the card's point size. Pixel (0, 0) shows the edge colour and (3, 3) the slightly darker
    // inside.
    const QImage none = VXFrame::noFrameImage();
    EXPECT_EQ(none.deviceIndependentSize(), QSizeF(68, 69));
    EXPECT_EQ(QColor(none.pixel(0, 0)), QColor(55, 55, 55));
    EXPECT_EQ(QColor(none.pixel(3, 3)), QColor(50, 50, 50));

    auto skins = vx::test::WidgetTestEnvironment::skins();
    skins->setImage("frame_preview_5_g4", QSizeF(68, 68), QColor(0, 0, 255));
    const VXFrame five = VXFrame::builtInFrames()[4];
    const QImage plain = five.previewImage(), chosen = five.selectedPreviewImage();
    // Selection must not change the tile's size. The samples below walk in from the left edge at
    // row 30, away from the corners: columns 0 and 1 are outline, column 2 is picture again.
    ASSERT_EQ(chosen.size(), plain.size());
    const QRgb accent = VXFrame::selectionColor().rgb();
    EXPECT_EQ(chosen.pixel(0, 30), accent);
    EXPECT_EQ(chosen.pixel(1, 30), accent);
    EXPECT_EQ(chosen.pixel(2, 30), qRgb(0, 0, 255));
    EXPECT_EQ(chosen.pixel(34, 34), qRgb(0, 0, 255));
    // A missing preview gives a blank selected tile.
    skins->remove("frame_preview_5_g4");
    EXPECT_TRUE(five.selectedPreviewImage().isNull() || five.selectedPreviewImage().width() == 0);
}

// Checks the arithmetic without any widgets. With width 300, four tiles of 68 take 272, and the 28
// left over three gaps give 9 after rounding down. Three lines then need 3 * 68 + 2 * 9 = 222. A
// taller scroll view of 300 leaves 78 spare, so the lines are centred by moving up 39.
TEST(FramesChooser, GridLayoutTable) {
    struct Case {
        double width, scrollHeight;
        int perLine;
        double gap, height;
        // The first line has the largest y and the last one the smallest, so y runs upward here:
        // 154 is 222 - 68.
        std::vector<double> lineY;  // first tile of each line
        std::vector<double> firstLineX;
    };
    const Case cases[] = {
        {300, 200, 4, 9, 222, {154, 77, 0}, {0, 77, 154, 231}},
        {300, 300, 4, 9, 300, {193, 116, 39}, {0, 77, 154, 231}},
        // Narrower than two tiles: one column without a gap, never a division by zero.
        {100, 100, 1, 0, 68 + 11 * 68, {748, 680}, {0}},
        {40, 100, 1, 0, 68 + 11 * 68, {748, 680}, {0}},
    };
    for (const auto& c : cases) {
        // Joins both inputs into one number that differs for each row, for example 300200 and
        // 300300.
        SCOPED_TRACE(c.width * 1000 + c.scrollHeight);
        const auto g = VXFramesSelectionViewController::gridLayout(c.width, c.scrollHeight, 12);
        EXPECT_EQ(g.perLine, c.perLine);
        EXPECT_EQ(g.gap, c.gap);
        EXPECT_EQ(g.height, c.height);
        ASSERT_EQ(g.tiles.size(), 12u);
        // The first tile of line l has index l * perLine, so with four per line the indexes 0, 4
        // and 8 are compared.
        for (std::size_t l = 0; l < c.lineY.size(); ++l) EXPECT_EQ(g.tiles[l * std::size_t(c.perLine)].y(), c.lineY[l]);
        for (std::size_t i = 0; i < c.firstLineX.size(); ++i) {
            EXPECT_EQ(g.tiles[i].x(), c.firstLineX[i]);
            EXPECT_EQ(g.tiles[i].size(), QSizeF(68, 68));
        }
    }
}

TEST(FramesChooser, ButtonsFollowTheGridAndTheSelection) {
    VXFramesSelectionViewController chooser;
    // Both sizes are set before the refill because the layout depends on them. The height of 10
    // given to the frames view is a throwaway value that the refill replaces with 222.
    chooser.scrollView()->resize(chooser.scrollView()->width(), 200);
    chooser.framesView()->resize(300, 10);
    chooser.refillFramesView();
    const auto buttons = chooser.frameButtons();
    ASSERT_EQ(buttons.size(), 12u);
    EXPECT_EQ(chooser.framesView()->height(), 222);
    EXPECT_EQ(buttons[0]->modelFrame(), QRectF(0, 154, 68, 68));
    // Index 5 is the second tile of the second line: one step of 68 + 9 = 77 in each direction.
    EXPECT_EQ(buttons[5]->modelFrame(), QRectF(77, 77, 68, 68));
    EXPECT_EQ(buttons[11]->modelFrame(), QRectF(231, 0, 68, 68));

    std::vector<std::optional<VXFrame>> answers;
    chooser.setCallback([&](const std::optional<VXFrame>& f) { answers.push_back(f); });
    // A second press on the chosen tile must report it again and must not toggle it off.
    for (int i = 0; i < 2; ++i) buttons[2]->sendAction();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(*answers[1], VXFrame::builtInFrames()[2]);
    int pushed = 0;
    // Adding up the flags catches a second button left pushed, which a look at button 2 alone
    // would miss.
    for (auto* b : chooser.frameButtons()) pushed += b->pushed();
    EXPECT_EQ(pushed, 1);
    EXPECT_TRUE(buttons[2]->pushed());
    chooser.cancelButtonPressed();
    ASSERT_EQ(answers.size(), 3u);
    // Cancelling reports an absent value, which differs from choosing the empty frame.
    EXPECT_FALSE(answers[2].has_value());

    // A frames view of width 0 has no buttons.
    chooser.framesView()->resize(0, 10);
    chooser.refillFramesView();
    EXPECT_TRUE(chooser.frameButtons().empty());
}

class FramesCell : public TextureFixture {};

TEST_F(FramesCell, ChoosingWritesTheParameterOnceEachTime) {
    // The interface is registered before the cell is asked for, since the cell is created through
    // that registry.
    VXFramesCellView::registerInterface(vx::ui::InterfaceRegistry::shared());
    auto cell = vx::ui::VXCellView::cell<VXFramesCellView>();
    ASSERT_TRUE(cell);
    auto parameter = VXCustomCellParameter::parameterWithCellClass(VXFramesCellView::kClassName,
                                                                   vx::Array{VXFrame::emptyFrame().toValue()});
    parameter->setEnabled(true);
    cell->setItem(parameter);
    cell->show();
    // The parameter starts with the empty frame, so the prompt view is visible until a frame is
    // chosen.
    EXPECT_FALSE(cell->selectFrameView()->isHidden());
    EXPECT_TRUE(cell->button()->buttonEnabled());

    cell->button()->sendAction();
    // The press does not open the popover at once; the opening waits on the queue, so time is
    // advanced and the pending work run.
    vx::MainQueue::advance(0.1);
    vx::MainQueue::runUntilIdle();
    auto& popovers = vx::ui::VXPopoverManager::sharedManager();
    ASSERT_TRUE(popovers.popoverIsPresented());
    auto* chooser = cell->selectionController();
    ASSERT_TRUE(chooser->callback());

    const VXFrame seven = VXFrame::builtInFrames()[6];
    for (int i = 0; i < 2; ++i) {
        // Calls the callback directly, as a press on a tile would, with the same frame both times.
        chooser->callback()(seven);
        vx::MainQueue::runOnce();  // ends the turn: one undo step each
    }
    EXPECT_EQ(VXFrame::fromValue(parameter->values().at(0)), seven);
    EXPECT_EQ(cell->selectedFrame(), seven);
    EXPECT_TRUE(cell->selectFrameView()->isHidden());
    EXPECT_EQ(chooser->selectedFrame(), seven);
    EXPECT_TRUE(popovers.popoverIsPresented());  // a choice keeps the popover open

    // Two steps: the first undo goes back to the same frame, the second to none.
    undo.undo();
    EXPECT_EQ(VXFrame::fromValue(parameter->values().at(0)), seven);
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    // After both steps are taken back, the parameter holds the empty frame it was created with,
    // and the cell shows its prompt again.
    EXPECT_TRUE(VXFrame::fromValue(parameter->values().at(0)).isEmpty());
    EXPECT_FALSE(cell->selectFrameView()->isHidden());

    chooser->callback()(std::nullopt);  // cancel
    EXPECT_FALSE(popovers.popoverIsPresented());
    EXPECT_FALSE(cell->button()->pushed());

    parameter->setEnabled(false);
    // The cell is told to refresh by hand, so this checks what adjustUI makes of a disabled
    // parameter, not whether the cell notices the change by itself.
    cell->adjustUI();
    EXPECT_FALSE(cell->button()->buttonEnabled());
}

TEST_F(FramesCell, CellGoingAwayWhileItsPopoverIsOpen) {
    VXFramesCellView::registerInterface(vx::ui::InterfaceRegistry::shared());
    auto cell = vx::ui::VXCellView::cell<VXFramesCellView>();
    auto parameter = VXCustomCellParameter::parameterWithCellClass(VXFramesCellView::kClassName,
                                                                   vx::Array{VXFrame::emptyFrame().toValue()});
    parameter->setEnabled(true);
    cell->setItem(parameter);
    cell->show();
    cell->button()->sendAction();
    cell->button()->sendAction();  // a second press before the first opening: one popover
    vx::MainQueue::advance(0.1);
    vx::MainQueue::runUntilIdle();
    auto& popovers = vx::ui::VXPopoverManager::sharedManager();
    ASSERT_TRUE(popovers.popoverIsPresented());
    // Takes a copy while the cell can still be asked for its controller. The copy outlives the
    // cell and stands for an answer that arrives too late.
    auto callback = cell->selectionController()->callback();
    cell.reset();
    // The popover manager outlives the cell, so dismissing must work with the popover's owner
    // already destroyed.
    popovers.dismissPopover();
    EXPECT_FALSE(popovers.popoverIsPresented());
    callback(VXFrame::builtInFrames()[0]);  // the cell is gone: nothing happens
    EXPECT_TRUE(VXFrame::fromValue(parameter->values().at(0)).isEmpty());
}
