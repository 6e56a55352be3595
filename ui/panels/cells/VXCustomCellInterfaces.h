#pragma once
// The custom cells' interface files: one builder per cell class (swatches,
// tone curve, vignette centre, layer properties), registered under the class
// name, which also becomes a cell class name that archived custom-cell
// parameters may carry.

namespace vx::ui {

class InterfaceRegistry;

class VXCustomCellInterfaces {
public:
    static void registerInterfaces(InterfaceRegistry& registry);
};

}  // namespace vx::ui
