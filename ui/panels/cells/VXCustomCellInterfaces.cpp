/*
 * Ties each custom cell class to its name, so that the interface registry can build the cell from
 * that name.
 */
#include "ui/panels/cells/VXCustomCellInterfaces.h"

#include "engine/VXEngineClasses.h"
#include "ui/panels/cells/VXColorFilterPresetsCell.h"
#include "ui/panels/cells/VXLayerPropertiesCellView.h"
#include "ui/panels/cells/VXSplitToningPresetsCell.h"
#include "ui/panels/cells/VXToneCurveCell.h"
#include "ui/panels/cells/VXVignetteControlCell.h"
#include "ui/toolkit/InterfaceRegistry.h"

namespace vx::ui {

namespace {
// T needs a kClassName and makeCell of its own: VXSplitToningPresetsCell would otherwise register
// those of its base class. release() gives up ownership, so the cell belongs to whoever calls the
// builder.
template <class T>
void registerCell(InterfaceRegistry& registry) {
    registry.registerInterface(T::kClassName, [](QObject*) { return std::vector<QObject*>{T::makeCell().release()}; });
    VXEngineClasses::registerCellClassName(T::kClassName);
}
}  // namespace

void VXCustomCellInterfaces::registerInterfaces(InterfaceRegistry& registry) {
    registerCell<VXColorFilterPresetsCell>(registry);
    registerCell<VXSplitToningPresetsCell>(registry);
    registerCell<VXToneCurveCell>(registry);
    registerCell<VXVignetteControlCell>(registry);
    registerCell<VXLayerPropertiesCellView>(registry);
}

}  // namespace vx::ui
