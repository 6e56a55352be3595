#include "ui/toolkit/ToolkitInterfaces.h"

#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/infobar/VXInfoBarSizeControlView.h"
#include "ui/toolkit/infobar/VXInfoBarZoomControlView.h"
#include "ui/toolkit/progress/VXSheetActivityView.h"
#include "ui/toolkit/services/VXLocalizedTextField.h"
#include "ui/toolkit/slider/VXSliderView.h"

namespace vx::ui {

namespace {
// A dark rounded panel with the indicator at the left and the title beside it.
std::vector<QObject*> buildProgressWindow(QObject*) {
    auto* window = new QWidget;
    window->resize(320, 64);
    auto* content = new VXView(window);
    content->setObjectName("contentView");
    content->setGeometry(0, 0, 320, 64);
    content->setBackgroundColor(QColor(40, 40, 40, 235));
    content->setBorder(QColor(16, 16, 16), 1);
    content->setCornerRadius(6);
    auto* indicator = new VXSheetActivityView(content);
    indicator->setModelFrame(QRectF(20, 24, 16, 16));
    auto* title = new VXLocalizedTextField(content);
    title->setStringValue("Processing...");
    title->setStyleSheet("color: white; background: transparent;");
    title->setGeometry(48, 22, 256, 20);  // y-up 22 from the bottom of 64
    return {window};
}

// The slider view at the file's size, its parts laid out for it.
std::vector<QObject*> buildSliderView(QObject*) { return {new VXSliderView}; }

// The value controls lay out their parts for the file's size when made.
template <class T>
void registerControl(InterfaceRegistry& registry) {
    registry.registerInterface(T::kClassName, [](QObject*) {
        T* control = new T;
        control->awakeFromNib();
        return std::vector<QObject*>{control};
    });
}
}  // namespace

void ToolkitInterfaces::registerInterfaces(InterfaceRegistry& registry) {
    registry.registerInterface("VXProgressWindow", buildProgressWindow);
    registry.registerInterface(VXSliderView::kClassName, buildSliderView);
    registerControl<VXSliderControlView>(registry);
    registerControl<VXInfoBarControlView>(registry);
    registerControl<VXInfoBarZoomControlView>(registry);
    registerControl<VXInfoBarSizeControlView>(registry);
}

}  // namespace vx::ui
