/*
 * Builds, on first request, a small view with one underlined label and runs the zoom handler when
 * the label is pressed.
 */
#include "ui/canvas/overlays/VXZoomAttentionController.h"

#include "ui/toolkit/text/VXUnderlinedTextField.h"

#include <QWidget>

namespace vx::ui {

VXZoomAttentionController::VXZoomAttentionController() = default;

// The view goes with the controller, even under a parent; if that parent destroyed it first, the
// pointer is null and delete does nothing.
VXZoomAttentionController::~VXZoomAttentionController() { delete view_.data(); }

QWidget* VXZoomAttentionController::view() {
    if (!view_) loadView();
    return view_;
}

void VXZoomAttentionController::loadView() {
    view_ = new QWidget;
    view_->resize(420, 36);
    attentionLabel_ = new VXUnderlinedTextField(view_);
    attentionLabel_->setStringValue("The preview below 100% is approximate. Click to zoom to 100%.", false);
    attentionLabel_->adjustSize();
    attentionLabel_->move(12, (view_->height() - attentionLabel_->height()) / 2);
    // awakeFromNib: a press on the label asks for 100 %.
    QPointer<VXZoomAttentionController> self(this);
    // The handler is looked up at each press, so one set after the view was built works too.
    attentionLabel_->setMouseDownHandler([self] {
        if (self && self->zoomHandler_) self->zoomHandler_();
    });
}

void VXZoomAttentionController::attentionButtonClicked(QObject*) {
    if (zoomHandler_) zoomHandler_();
}

}  // namespace vx::ui
