#pragma once
// The intensity-zone bar under the histogram: a dark strip (black at 0.55)
// with the eleven zone tiles. Pointing at a tile shows its zone on the
// preview, clicking keeps it shown; every change of the shown zones sends
// the bar's action. Unselected tiles and the strip fade in and out.
//
// The rules are VXNumbersBarModel's; this host places the tiles, feeds them
// the pointer and animates their alpha.

#include "ui/canvas/bars/VXNumbersBarModel.h"
#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"

#include <vector>

namespace vx::ui {

class VXBackgroundView;
class VXNumbersBarCell;

class VXNumbersBarView : public VXView {
public:
    static constexpr int kFadeMilliseconds = 250;

    explicit VXNumbersBarView(QWidget* parent = nullptr);
    ~VXNumbersBarView() override;

    VXNumbersBarModel& model() { return model_; }
    const std::vector<VXNumbersBarCell*>& cells() const { return cells_; }
    VXBackgroundView* backgroundView() const { return backgroundView_; }

    void setTarget(QObject* target) { target_ = target; }
    void setAction(VXSelector<VXNumbersBarView> action) { action_ = std::move(action); }
    void sendAction() { action_.perform(target_.data(), this); }

    // The zone colours as the layer-stack controller takes them (0..1).
    struct ZoneColor {
        float red, green, blue;
    };
    static std::vector<ZoneColor> contentColors();
    std::vector<std::int64_t> activeNumbers() const { return model_.activeNumbers(); }

    void showUnactiveNumbersBarCells() { model_.showUnactiveNumbersBarCells(); }
    void hideUnactiveNumbersBarCells() { model_.hideUnactiveNumbersBarCells(); }
    void resetCells() { model_.resetCells(); }

    // Fades jump to their end (the gallery and tests that grab at once).
    static void setAnimationsEnabled(bool enabled);

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void configureBackgroundView();
    void positionCells();
    void modelChanged(int index);
    void fade(VXView* view, double alpha);

    VXNumbersBarModel model_;
    VXBackgroundView* backgroundView_ = nullptr;
    std::vector<VXNumbersBarCell*> cells_;
    QPointer<QObject> target_;
    VXSelector<VXNumbersBarView> action_;
};

}  // namespace vx::ui
