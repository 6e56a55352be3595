/*
 * Keeps a display name and a list of class names, and turns the names into effect objects on
 * request, in list order.
 */
#include "effects/VXCatalogueGroup.h"

#include "engine/VXEngineClasses.h"

#include <stdexcept>

VXCatalogueGroup::VXCatalogueGroup(std::string nameKey, std::vector<std::string> effectClassNames)
    : nameKey_(std::move(nameKey)), effectClassNames_(std::move(effectClassNames)) {}

VXGroup::EffectList VXCatalogueGroup::defaultEffects() {
    EffectList list;
    list.reserve(effectClassNames_.size());
    for (const auto& name : effectClassNames_) {
        auto effect = VXEngineClasses::effectWithClassName(name);
        // Throwing here keeps a null effect out of the list.
        if (!effect) throw std::logic_error("no effect class registered as " + name);
        list.push_back(std::move(effect));
    }
    return list;
}
