/*
 * Lets the user set a centre point by picking it in the window or by resetting it to the middle.
 * placeCenter passes a callback to VXPanelContext, and the picked point comes back through that
 * callback straight into the parameter, without passing through the cell. validateUI derives the
 * state of both buttons from the parameter and the cell, and runs on a new item, an enabled change
 * or an overlay notification. awakeFromNib must follow construction, since it sets the titles and
 * the observers.
 */
#include "ui/panels/cells/VXVignetteControlCell.h"

#include "engine/VXCustomCellParameter.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QPointer>

namespace vx::ui {

namespace {
VXButton* makeButton(QWidget* parent, const QRectF& frame) {
    auto* button = new VXButton(parent);
    button->setThreePartNames("button_default", "button_default_on");
    button->setFontSize(11);
    button->setModelFrame(frame);
    return button;
}
}  // namespace

std::unique_ptr<VXVignetteControlCell> VXVignetteControlCell::makeCell() {
    auto cell = std::make_unique<VXVignetteControlCell>();
    cell->awakeFromNib();
    return cell;
}

VXVignetteControlCell::VXVignetteControlCell(QWidget* parent) : VXCellView(parent) {
    resize(kCellWidth, kCellHeight);
    placeCenterButton_ = makeButton(this, QRectF(35, 6, 110, 20));
    placeCenterButton_->setBehavior(VXAbstractButton::Toggle);
    placeCenterButton_->setAction(VXSelector<VXAbstractButton>::of(&VXVignetteControlCell::placeCenter));
    placeCenterButton_->setTarget(this);
    resetButton_ = makeButton(this, QRectF(155, 6, 80, 20));
    resetButton_->setAction(VXSelector<VXAbstractButton>::of(&VXVignetteControlCell::reset));
    resetButton_->setTarget(this);
}

VXVignetteControlCell::~VXVignetteControlCell() = default;

void VXVignetteControlCell::awakeFromNib() {
    // A pick can already be pending when the cell is created, so the button takes its pushed state
    // from the panel context and not from a default.
    placeCenterButton_->setPushed(VXPanelContext::hasPendingCenterPick());
    overlayToken_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        kVXOverlayChangedNotification, nullptr, [this](const vx::Notification& n) { validateButton(n); }));
    ownEnabledToken_ = observe(kEnabledKey, [this](std::string_view) { validateUI(); });
    placeCenterButton_->setTitle(vx::localized("Place center"));
    resetButton_->setTitle(vx::localized("Reset"));
    validateUI();
}

std::shared_ptr<VXCustomCellParameter> VXVignetteControlCell::parameter() const {
    return std::dynamic_pointer_cast<VXCustomCellParameter>(item());
}

void VXVignetteControlCell::setItem(std::shared_ptr<vx::Observable> item) {
    if (item == this->item()) return;
    VXCellView::setItem(std::move(item));
    validateUI();
}

void VXVignetteControlCell::placeCenter(VXAbstractButton* sender) {
    // The callback stays empty when the click has just released the button; passing an empty one
    // on is what withdraws the pending pick.
    VXPanelContext::CenterPickCallback callback;
    if (placeCenterButton_->pushed()) {
        // The window may keep the pick longer than the cell lives: hold both weakly.
        std::weak_ptr<VXCustomCellParameter> weak = parameter();
        QPointer<VXButton> button(placeCenterButton_);
        callback = [weak, button](double x, double y) {
            // A negative coordinate marks a cancelled pick: (-1, -1) skips the update but still
            // releases the button, while (0, 0) is a valid centre.
            if (x >= 0 && y >= 0)
                if (auto p = weak.lock()) p->updateValues({x, y}, true);
            if (button) button->setPushed(false);
        };
    }
    VXPanelContext::pickCenterWithCallback(std::move(callback));
}

void VXVignetteControlCell::reset(VXAbstractButton*) {
    if (auto p = parameter()) p->updateValues({0.5, 0.5}, true);
    placeCenterButton_->setPushed(false);
}

void VXVignetteControlCell::validateButton(const vx::Notification&) { validateUI(); }

void VXVignetteControlCell::validateUI() {
    auto p = parameter();
    // Without a parameter both buttons are off, whatever the cell's own state.
    const bool on = p && p->enabled() && enabled();
    placeCenterButton_->setButtonEnabled(on);
    resetButton_->setButtonEnabled(on);
}

}  // namespace vx::ui
