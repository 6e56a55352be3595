/*
 * Links a curve editor to one parameter in both directions. A change in the parameter's values
 * arrives through valueToken_ and passes through showCurve into the editor; a change in the editor
 * arrives through its action and is written back by curveChanged. Two static converters translate
 * between the curve and the dictionary kept in the parameter. awakeFromNib has to run after
 * construction, as makeCell does, or changes of the cell's own enabled state go unnoticed.
 */
#include "ui/panels/cells/VXToneCurveCell.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/Geometry.h"
#include "ui/toolkit/curve/VXCurveView.h"

#include <cmath>

namespace vx::ui {

std::unique_ptr<VXToneCurveCell> VXToneCurveCell::makeCell() {
    auto cell = std::make_unique<VXToneCurveCell>();
    cell->awakeFromNib();
    return cell;
}

VXToneCurveCell::VXToneCurveCell(QWidget* parent) : VXCellView(parent) {
    resize(kCellWidth, kCellHeight);
    curveView_ = new VXCurveView(this);
    curveView_->setModelFrame(QRectF(std::floor((kCellWidth - VXCurveView::kWidth) / 2), 5, VXCurveView::kWidth,
                                     VXCurveView::kHeight));
    curveView_->action = [this](VXCurveView* sender) { curveChanged(sender); };
}

VXToneCurveCell::~VXToneCurveCell() {
    // The editor is a Qt child, destroyed by the base class after this body and after the members,
    // so its action, which captures this, is cleared here along with the observers.
    unsubscribeItem();
    ownEnabledToken_.reset();
    if (curveView_) curveView_->action = nullptr;
}

void VXToneCurveCell::awakeFromNib() {
    ownEnabledToken_ = observe(kEnabledKey, [this](std::string_view) { validateState(); });
}

std::shared_ptr<VXCustomCellParameter> VXToneCurveCell::parameter() const {
    return std::dynamic_pointer_cast<VXCustomCellParameter>(item());
}

void VXToneCurveCell::setItem(std::shared_ptr<vx::Observable> item) {
    unsubscribeItem();
    auto next = std::dynamic_pointer_cast<VXCustomCellParameter>(item);
    if (next) {
        // The callback is handed to the very parameter it watches, so it holds it weakly instead
        // of owning it from within its own observer.
        std::weak_ptr<VXCustomCellParameter> weak = next;
        valueToken_ = next->observe(VXParameter::kValueKey, [this, weak](std::string_view) {
            if (auto p = weak.lock()) {
                const vx::Array values = p->values();
                showCurve(values.empty() ? vx::Value() : values.front());
            }
        });
    }
    // The base gets the cast pointer, so an item of another type counts as no item. It is stored
    // before validateState runs, which reads it back through parameter().
    VXCellView::setItem(next);
    vx::Array values = next ? next->values() : vx::Array();
    showCurve(values.empty() ? vx::Value() : values.back());
    validateState();
}

void VXToneCurveCell::showCurve(const vx::Value& value) {
    // A missing or malformed value shows the identity curve, so the previous parameter's curve
    // does not stay on screen.
    const VXToneCurve curve = toneCurveFromValue(value).value_or(identityCurve());
    // The editor's own change coming back: leave the gesture in peace.
    if (curve == curveView_->toneCurve()) return;
    curveView_->setToneCurve(curve);
}

void VXToneCurveCell::curveChanged(VXCurveView* sender) {
    auto p = parameter();
    if (!sender || !p) return;
    p->updateValues({valueFromToneCurve(sender->toneCurve())}, !sender->isDragging());
    VXLayerCoordinator::activatePreset(nullptr);
}

void VXToneCurveCell::validateState() {
    auto p = parameter();
    const bool on = p && p->enabled() && enabled();
    curveView_->setControlEnabled(on);
    setAlphaValue(on ? 1.0 : 0.4);
}

void VXToneCurveCell::unsubscribeItem() { valueToken_.reset(); }

vx::Value VXToneCurveCell::valueFromToneCurve(const VXToneCurve& curve) {
    vx::Array points;
    for (vx::Point p : curve.controlPoints()) points.push_back(vx::stringFromPoint(p));
    return vx::Dictionary{{"controlPoints", std::move(points)}, {"power", curve.power()}};
}

std::optional<VXToneCurve> VXToneCurveCell::toneCurveFromValue(const vx::Value& value) {
    const vx::Dictionary* fields = value.dictionary();
    if (!fields) return std::nullopt;
    const vx::Value* points = fields->find("controlPoints");
    const vx::Value* power = fields->find("power");
    // One bad field or point rejects the whole value, so a partly read curve is not returned.
    if (!points || !points->array() || !power || !power->isNumber()) return std::nullopt;
    std::vector<vx::Point> list;
    for (const auto& item : *points->array()) {
        if (!item.string()) return std::nullopt;
        list.push_back(vx::pointFromString(*item.string()));
    }
    return VXToneCurve::curveWithPoints(std::move(list), power->toDouble());
}

VXToneCurve VXToneCurveCell::identityCurve() { return VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, 0.5); }

}  // namespace vx::ui
