#pragma once
// The effect catalogue: every group and effect class by the name that layers,
// archives and presets use, the live ones and the dormant ones that only an
// old archive can name. registerClasses() registers them with the engine
// (together with the engine's own archived classes); call it once at start-up
// before a layer is made or a document decoded. Safe to call more than once.

#include <string>
#include <vector>

class VXEffectCatalogue {
public:
    static void registerClasses();

    // The names registered, for checks and tools.
    static const std::vector<std::string>& groupClassNames();
    static const std::vector<std::string>& effectClassNames();
};
