/*
 * Supplies builder functions for two top bars and registers each under its interface name. Both
 * start from the same fixed-height bar with a horizontal row; the application's adds a centred
 * title, the extension's a fill and a stretch. rowLayout() gives access to that row for adding
 * more.
 */
#include "app/window/VXTopBarInterfaces.h"

#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/windows/VXTopBarView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

vx::ui::VXTopBarView* newBar(const char* interfaceName, int margin) {
    auto* bar = new vx::ui::VXTopBarView;
    bar->setObjectName(interfaceName);
    bar->setFixedHeight(VXTopBarInterfaces::kHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(margin, 0, margin, 0);
    return bar;
}

std::vector<QObject*> applicationBar(QObject*) {
    auto* bar = newBar(vx::ui::VXTopBarView::kInterfaceName, 12);
    auto* title = new QLabel(bar);
    title->setObjectName(VXTopBarInterfaces::kTitleOutlet);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet("color: rgb(220, 220, 220);");
    bar->layout()->addWidget(title);
    return {bar};
}

std::vector<QObject*> extensionBar(QObject*) {
    auto* bar = newBar(vx::ui::VXTopBarView::kExtensionInterfaceName, 8);
    bar->setBackgroundFill(QColor(48, 48, 48));
    // The cast holds because newBar() made this layout. The stretch takes the free width, so
    // widgets appended later sit at the right edge.
    static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);
    return {bar};
}

}  // namespace

void VXTopBarInterfaces::registerInterfaces(vx::ui::InterfaceRegistry& registry) {
    registry.registerInterface(vx::ui::VXTopBarView::kInterfaceName, applicationBar);
    registry.registerInterface(vx::ui::VXTopBarView::kExtensionInterfaceName, extensionBar);
}

QHBoxLayout* VXTopBarInterfaces::rowLayout(vx::ui::VXTopBarView* bar) {
    // Also null when the bar has no layout or one of another kind.
    return bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
}
