#pragma once
// The adjust panel's cell for a custom-cell parameter whose list holds one
// tone curve: the tone-curve editor, storing every change in the parameter.
// One press-drag-release gesture is one undo step: the press stores with
// undo (recording the curve from before it), the drag steps store without,
// and a change at the release (a knot dragged off the curve) is one more step.
// Every change clears the layer's preset. The editor follows the parameter's
// value (also through undo); it is active, and the cell opaque, only while the
// parameter and the cell are enabled (40 % opaque otherwise).
//
// In the list a curve is stored as a dictionary with the curve's own archive
// keys: "controlPoints" (an array of "{x, y}" strings) and "power".

#include "engine/VXToneCurve.h"
#include "platform/Value.h"
#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <memory>
#include <optional>

class VXCustomCellParameter;

namespace vx::ui {

class VXCurveView;

class VXToneCurveCell : public VXCellView {
public:
    static constexpr const char* kClassName = "VXToneCurveCell";
    static constexpr int kCellWidth = 271, kCellHeight = 200;

    static std::unique_ptr<VXToneCurveCell> makeCell();
    explicit VXToneCurveCell(QWidget* parent = nullptr);
    ~VXToneCurveCell() override;

    void awakeFromNib();
    void setItem(std::shared_ptr<vx::Observable> item) override;

    VXCurveView* curveView() const { return curveView_; }
    std::shared_ptr<VXCustomCellParameter> parameter() const;

    // The curve view's action.
    void curveChanged(VXCurveView* sender);
    void validateState();

    static vx::Value valueFromToneCurve(const VXToneCurve& curve);
    // Null for anything that is not a curve's dictionary.
    static std::optional<VXToneCurve> toneCurveFromValue(const vx::Value& value);
    // Two points (0, 0) and (1, 1) at power 0.5: what the editor shows without a curve.
    static VXToneCurve identityCurve();

private:
    void unsubscribeItem();
    void showCurve(const vx::Value& value);

    VXCurveView* curveView_ = nullptr;
    vx::ObservationToken valueToken_;
    vx::ObservationToken ownEnabledToken_;
};

}  // namespace vx::ui
