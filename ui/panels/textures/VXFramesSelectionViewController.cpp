/*
 * Builds a grid of frame tiles and reports presses through a single callback. setFrames replaces
 * the list and rebuilds the buttons; each button carries a copy of its frame, which is how a press
 * is traced back to a frame. The marked tile is derived from selectedFrame_ by
 * adjustButtonSelection, which runs after a rebuild and after each change of the selection,
 * whether that comes from a press or from the owner.
 */
#include "ui/panels/textures/VXFramesSelectionViewController.h"

#include "platform/qt/QtLocalization.h"
#include "ui/panels/textures/VXImageButton.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vx::ui {

// For 12 tiles in a width of 300 and a scroll height of 230: 4 per line, a gap of floor(28 / 3) =
// 9, a step of 77 and 3 lines. The tiles need 68 + 154 = 222, so the height becomes 230 and the
// spare 8 is split evenly. The first tile lies at (0, 158), the fifth at (0, 81) and the ninth at
// (0, 4). With no tiles the height is still at least one tile.
VXFramesSelectionViewController::GridLayout VXFramesSelectionViewController::gridLayout(double width,
                                                                                        double scrollHeight,
                                                                                        std::size_t count) {
    GridLayout g;
    g.perLine = std::max(1, int(std::floor(width / kTile)));
    g.gap = g.perLine > 1 ? std::floor((width - kTile * g.perLine) / (g.perLine - 1)) : 0;
    g.step = g.gap + kTile;
    g.lines = count ? int((count - 1) / std::size_t(g.perLine) + 1) : 0;
    const double top = std::max(0, g.lines - 1) * g.step;
    g.height = std::max(kTile + top, scrollHeight);
    // With y pointing up, the first line has the largest y and each later line goes down by one
    // step.
    double x = 0, y = top + (g.height - (kTile + top)) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        g.tiles.emplace_back(x, y, kTile, kTile);
        if ((i + 1) % std::size_t(g.perLine) != 0) {
            x += g.step;
        } else {
            x = 0;
            y -= g.step;
        }
    }
    return g;
}

VXFramesSelectionViewController::VXFramesSelectionViewController(QWidget* parent) : QWidget(parent) {
    // The interface file: the scroll view over most of the view, cancel below.
    resize(kViewWidth, kViewHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(38, 38, 38));
    setPalette(pal);
    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The frames view keeps the size that refillFramesView gives it; a resizable widget would be
    // stretched by the scroll area instead.
    scrollView_->setWidgetResizable(false);
    scrollView_->setGeometry((kViewWidth - kScrollWidth) / 2, 2, kScrollWidth, kScrollHeight);
    scrollView_->viewport()->setAutoFillBackground(false);
    framesView_ = new QWidget;
    framesView_->resize(kScrollWidth, kScrollHeight);
    scrollView_->setWidget(framesView_);
    cancelButton_ = new VXButton(this);
    cancelButton_->setThreePartNames("button_default", "button_default_on");
    cancelButton_->setTitle(vx::localized("Cancel", "Cancel"));
    cancelButton_->setFontSize(13);
    cancelButton_->setGeometry(kViewWidth - 92, kViewHeight - 32, 84, 24);
    cancelButton_->setTarget(this);
    cancelButton_->setAction(VXSelector<VXAbstractButton>::of(&VXFramesSelectionViewController::cancelButtonPressed));
    // Comes last because filling the grid needs the frames view and its width.
    prepareFrames();
}

void VXFramesSelectionViewController::prepareFrames() { setFrames(VXFrame::builtInFrames()); }

void VXFramesSelectionViewController::setFrames(std::vector<VXFrame> frames) {
    frames_ = std::move(frames);
    refillFramesView();
}

std::vector<VXImageButton*> VXFramesSelectionViewController::frameButtons() const {
    std::vector<VXImageButton*> out;
    if (!framesView_) return out;
    for (QObject* child : framesView_->children())
        if (auto* b = dynamic_cast<VXImageButton*>(child)) out.push_back(b);
    return out;
}

void VXFramesSelectionViewController::refillFramesView() {
    if (!framesView_) return;
    // frameButtons returns its own vector, so deleting the buttons does not disturb the loop,
    // although each deletion changes the view's list of children.
    for (VXImageButton* b : frameButtons()) delete b;
    const double W = framesView_->width();
    if (W <= 0) return;
    const double scrollHeight = scrollView_ ? scrollView_->height() : 0;
    const GridLayout grid = gridLayout(W, scrollHeight, frames_.size());
    // The height is set before the tiles are placed, because their y counts from the bottom edge.
    // The width stays as it was, so repeated refills give the same columns.
    framesView_->resize(int(W), int(std::ceil(grid.height)));
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        auto* b = new VXImageButton(framesView_);
        b->setBehavior(VXAbstractButton::Momentary);
        b->setRepresentedObject(frames_[i]);
        b->setTarget(this);
        b->setAction(VXSelector<VXAbstractButton>::of(&VXFramesSelectionViewController::buttonPressed));
        b->setImage(frames_[i].previewImage());
        b->setAlternateImage(frames_[i].selectedPreviewImage());
        b->setModelFrame(grid.tiles[i]);
        b->show();
    }
    adjustButtonSelection();
}

void VXFramesSelectionViewController::buttonPressed(VXAbstractButton* sender) {
    auto* button = dynamic_cast<VXImageButton*>(sender);
    const auto* frame = button ? std::any_cast<VXFrame>(&button->representedObject()) : nullptr;
    if (!frame) return;
    // Copied before the callback runs: a callback that calls setFrames deletes the button holding
    // the original.
    const VXFrame chosen = *frame;
    if (callback_) callback_(chosen);
    setSelectedFrame(chosen);
}

void VXFramesSelectionViewController::setSelectedFrame(const VXFrame& frame) {
    selectedFrame_ = frame;
    adjustButtonSelection();
}

// Frames match on their seven fields, so a selection that differs from the listed frame only in
// its scale marks no tile. Before a choice is made the selection is the empty frame, which marks
// the no-frame tile.
void VXFramesSelectionViewController::adjustButtonSelection() {
    for (VXImageButton* b : frameButtons()) {
        const auto* frame = std::any_cast<VXFrame>(&b->representedObject());
        b->setPushed(frame && *frame == selectedFrame_);
    }
}

void VXFramesSelectionViewController::cancelButtonPressed(VXAbstractButton*) {
    if (callback_) callback_(std::nullopt);
}

}  // namespace vx::ui
