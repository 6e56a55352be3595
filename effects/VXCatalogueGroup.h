#pragma once
// The base of the catalogue's groups: an English display name (translated by
// VXGroup::name) and the class names of its effects in processing order. The
// effects are made by class name, so a group does not depend on how its
// effects are built; a name nobody registered is a programming error
// (std::logic_error).

#include "engine/VXGroup.h"

#include <string>
#include <vector>

class VXCatalogueGroup : public VXGroup {
public:
    VXCatalogueGroup(std::string nameKey, std::vector<std::string> effectClassNames);

    std::string nameKey() const override { return nameKey_; }
    EffectList defaultEffects() override;
    const std::vector<std::string>& effectClassNames() const { return effectClassNames_; }

private:
    std::string nameKey_;
    std::vector<std::string> effectClassNames_;
};
