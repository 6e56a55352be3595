/*
 * Holds the hover and selection state of the tiles and decides when listeners hear of a change. A
 * change is written to the cell first and reported after, so a handler that reads the model back
 * sees the new state. The cells are created once, in the constructor, with position and zone
 * number equal. The list methods build a fresh vector in ascending order on each call.
 */
#include "ui/canvas/bars/VXNumbersBarModel.h"

#include <cmath>

namespace vx::ui {

const std::array<VXNumbersBarModel::Color, VXNumbersBarModel::kZoneCount>& VXNumbersBarModel::contentColors() {
    static const std::array<Color, kZoneCount> colors{{{255, 255, 255},
                                                       {176, 90, 33},
                                                       {176, 164, 33},
                                                       {200, 204, 94},
                                                       {97, 176, 33},
                                                       {33, 176, 110},
                                                       {35, 118, 166},
                                                       {36, 53, 159},
                                                       {116, 39, 244},
                                                       {238, 45, 199},
                                                       {255, 0, 0}}};
    return colors;
}

VXNumbersBarModel::VXNumbersBarModel() {
    for (int i = 0; i < kZoneCount; ++i) {
        Cell cell;
        cell.number = i;
        // Zone 0 gives 0.0, zone 3 gives 0.3 and zone 10 gives 1.0.
        cell.backgroundIntensity = double(i) / double(kZoneCount - 1);
        cells_.push_back(cell);
    }
}

std::vector<QRectF> VXNumbersBarModel::cellFrames(QSizeF bar) {
    const double w = bar.width(), h = bar.height();
    const double s = std::round(0.9 * h);
    const double t = std::round(0.7 * h);
    // A 400 by 30 bar gives s = 27, t = 21, x0 = floor(51.5) = 51 and y = 2, so the last tile
    // starts at 51 + 270 = 321. A bar too narrow for the tiles gives a negative x0.
    const double x0 = std::floor((w - kZoneCount * s) / 2);
    const double y = std::round((h - s) / 2);
    std::vector<QRectF> frames;
    for (int i = 0; i < kZoneCount; ++i) frames.emplace_back(x0 + i * s, y, s, t);
    return frames;
}

void VXNumbersBarModel::pointerChanged(std::size_t index, bool over, bool visible) {
    if (index >= cells_.size()) return;
    Cell& cell = cells_[index];
    cell.mouseOver = over;
    changed(int(index));
    // A selected tile is shown wherever the pointer is, so its hover changes send nothing. Over an
    // enter, a click and a leave, the enter sends the action, the click selects, and the leave is
    // silent with the zone still active.
    if (action_ && !cell.enabled && visible) action_();
}

void VXNumbersBarModel::mouseEntered(std::size_t index, bool visible) { pointerChanged(index, true, visible); }
void VXNumbersBarModel::mouseExited(std::size_t index, bool visible) { pointerChanged(index, false, visible); }

void VXNumbersBarModel::mouseDown(std::size_t index) {
    if (index >= cells_.size()) return;
    cells_[index].enabled = !cells_[index].enabled;
    changed(int(index));
}

void VXNumbersBarModel::fadeUnselected(double alpha) {
    backgroundAlpha_ = alpha;
    changed(-1);
    // Selected tiles are left out and keep the alpha they have.
    for (std::size_t i : unselectedCells()) {
        cells_[i].alpha = alpha;
        changed(int(i));
    }
}

void VXNumbersBarModel::resetCells() {
    // The list is a copy taken up front, so clearing enabled inside the loop cannot disturb it.
    // mouseOver is left alone: a tile under the pointer stays active after the reset.
    for (std::size_t i : selectedCells()) {
        cells_[i].enabled = false;
        cells_[i].alpha = 0;
        changed(int(i));
    }
}

std::vector<std::int64_t> VXNumbersBarModel::activeNumbers() const {
    std::vector<std::int64_t> out;
    for (const Cell& c : cells_)
        if (c.active()) out.push_back(c.number);
    return out;
}

std::vector<std::size_t> VXNumbersBarModel::activeCells() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].active()) out.push_back(i);
    return out;
}

std::vector<std::size_t> VXNumbersBarModel::selectedCells() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].enabled) out.push_back(i);
    return out;
}

std::vector<std::size_t> VXNumbersBarModel::unselectedCells() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (!cells_[i].enabled) out.push_back(i);
    return out;
}

}  // namespace vx::ui
