/*
 * Sets up a see-through overlay widget and picks the overlay for a parameter by its identifier.
 */
#include "ui/toolkit/VXInformativeView.h"

#include "engine/VXParameter.h"
#include "ui/toolkit/VXZoomBlurInfoView.h"

namespace vx::ui {

VXInformativeView::VXInformativeView(QWidget* parent) : VXView(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks and drags pass through to the widgets beneath, which the overlay would otherwise
    // cover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

VXInformativeView::~VXInformativeView() = default;

std::unique_ptr<VXInformativeView> VXInformativeView::informativeViewForParameter(
    const std::shared_ptr<VXParameter>& parameter) {
    if (!parameter || parameter->identifier() != kZoomBlurRadiusIdentifier) return nullptr;
    auto view = std::make_unique<VXZoomBlurInfoView>();
    view->setParameter(parameter);
    return view;
}

}  // namespace vx::ui
