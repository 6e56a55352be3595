#pragma once
// The toolkit's own interface files ("VXProgressWindow", "VXSliderView" and the info-bar controls), registered at start-up
// (the application, the gallery and the widget tests call it once).

namespace vx::ui {

class InterfaceRegistry;

class ToolkitInterfaces {
public:
    static void registerInterfaces(InterfaceRegistry& registry);
};

}  // namespace vx::ui
