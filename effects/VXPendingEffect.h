#pragma once
// Stand-ins for effect classes whose processing is not built yet. Each one
// carries the class name (so a layer can be built and an archive naming it
// decodes) and, where known, the class's parameter list (so archived values
// survive a round trip); it passes its input on unchanged. Building the real
// class means registering it under the name in place of its stand-in.

#include "effects/VXCatalogueEffect.h"

#include <string>
#include <vector>

struct VXPendingParameter {
    const char* name;  // null for a header row
    const char* key;
    float minValue, maxValue, defaultValue;
};

struct VXPendingEffectClass {
    const char* className;
    std::vector<VXPendingParameter> parameters;
};

// Every stand-in, in registration order.
const std::vector<VXPendingEffectClass>& VXPendingEffectClasses();

template <int N>
class VXPendingEffect : public VXCatalogueEffect {
public:
    ParameterList defaultParameters() override {
        const auto& spec = VXPendingEffectClasses().at(N);
        ParameterList list;
        for (const auto& p : spec.parameters)
            list.push_back(p.key ? slider(spec.className, p.name, p.key, p.minValue, p.maxValue, p.defaultValue)
                                 : header(p.name ? p.name : ""));
        return list;
    }
};
