#include "ui/toolkit/ToolkitInterfaces.h"

#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/VXSheetActivityView.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/services/VXLocalizedTextField.h"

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
}  // namespace

void ToolkitInterfaces::registerInterfaces(InterfaceRegistry& registry) {
    registry.registerInterface("VXProgressWindow", buildProgressWindow);
}

}  // namespace vx::ui
