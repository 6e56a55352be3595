#pragma once
// A control with a weakly held target and an action taking the control.

#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"

#include <QPointer>

namespace vx::ui {

class VXControl : public VXView {
public:
    explicit VXControl(QWidget* parent = nullptr) : VXView(parent) {}

    QObject* target() const { return target_.data(); }
    void setTarget(QObject* target) { target_ = target; }
    const VXSelector<VXControl>& action() const { return action_; }
    void setAction(VXSelector<VXControl> action) { action_ = std::move(action); }
    // Whether the target took it (false with no target, a gone one or no action).
    bool sendAction() { return action_.perform(target_.data(), this); }

private:
    QPointer<QObject> target_;
    VXSelector<VXControl> action_;
};

}  // namespace vx::ui
