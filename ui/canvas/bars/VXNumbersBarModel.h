#pragma once
// The intensity-zone bar without widgets: eleven tiles for the brightness
// zones 0 (black) to 10 (white), their geometry in a bar, and the rules of
// pointing and selecting that decide which zones the preview shows.
//
// A tile is active while selected or pointed at. The action (the shown zones
// changed) is sent only when an unselected, visible tile gains or loses the
// pointer; a click toggles selection without sending it, and resetCells
// clears every selection without sending it, so the preview keeps its last
// zones until the next action.
//
// Geometry is model space (y up).

#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vx::ui {

class VXNumbersBarModel {
public:
    struct Color {
        int red, green, blue;  // 0..255
        bool operator==(const Color&) const = default;
    };
    static constexpr int kZoneCount = 11;
    // Index = zone number; shared by all bars.
    static const std::array<Color, kZoneCount>& contentColors();
    // The frame of a selected tile: (203, 159, 59).
    static constexpr Color kSelectedColor{203, 159, 59};
    static constexpr double kBackgroundAlpha = 0.55;

    struct Cell {
        std::int64_t number = 0;
        bool enabled = false;    // selected by a click
        bool mouseOver = false;  // the pointer is over it
        double backgroundIntensity = 0;
        double alpha = 1;        // where its fade is heading
        bool active() const { return enabled || mouseOver; }
    };

    VXNumbersBarModel();

    // Sent when the shown zones change (the bar's target and action).
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Told when a tile must redraw or fade (index), or the background fades (-1).
    void setChangedHandler(std::function<void(int)> handler) { changed_ = std::move(handler); }

    const std::vector<Cell>& cells() const { return cells_; }
    // The tiles' frames in a bar of this size: squares of round(0.9 H) wide
    // and round(0.7 H) high, side by side, centred horizontally.
    static std::vector<QRectF> cellFrames(QSizeF bar);

    void mouseEntered(std::size_t index, bool visible = true);
    void mouseExited(std::size_t index, bool visible = true);
    void mouseDown(std::size_t index);

    void showUnactiveNumbersBarCells() { fadeUnselected(1); }
    void hideUnactiveNumbersBarCells() { fadeUnselected(0); }
    double backgroundAlpha() const { return backgroundAlpha_; }
    void resetCells();

    std::vector<std::int64_t> activeNumbers() const;
    std::vector<std::size_t> activeCells() const;
    std::vector<std::size_t> selectedCells() const;
    std::vector<std::size_t> unselectedCells() const;

    // The label colour's white level: light on dark tiles, dark on light ones.
    static double labelWhite(double backgroundIntensity) { return backgroundIntensity < 0.6 ? 0.9 : 0.2; }

private:
    void fadeUnselected(double alpha);
    void pointerChanged(std::size_t index, bool over, bool visible);
    void changed(int index) const {
        if (changed_) changed_(index);
    }

    std::vector<Cell> cells_;
    double backgroundAlpha_ = 1;
    std::function<void()> action_;
    std::function<void(int)> changed_;
};

}  // namespace vx::ui
