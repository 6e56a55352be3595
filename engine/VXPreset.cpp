#include "engine/VXPreset.h"

#include "engine/VXParameter.h"
#include "platform/Hash.h"

VXPreset::VXPreset(std::string name, VXPresetParameterMap parameters, double amount) : amount_(amount) {
    setName(std::move(name));
    setParameters(std::move(parameters));
}

std::string VXPreset::name() const { return *name_.load(); }

void VXPreset::setName(std::string name) { name_.store(std::make_shared<const std::string>(std::move(name))); }

void VXPreset::setParameters(VXPresetParameterMap parameters) {
    parameters_.store(std::make_shared<const VXPresetParameterMap>(std::move(parameters)));
}

std::uint64_t VXPreset::hash() const {
    std::uint64_t h = vx::stableHash(name());
    for (const auto& [group, entries] : *parameters())
        for (const auto& [identifier, parameter] : entries)
            if (parameter) h ^= parameter->hash();
    return h;
}
