#pragma once
// What a layer hears from its groups.

#include "engine/VXChildDelegate.h"

#include <cstdint>
#include <memory>

class VXEffect;
class VXGroup;

class VXGroupDelegate : public VXChildDelegate {
public:
    virtual void groupDidToggleEnabled(const std::shared_ptr<VXGroup>& group, bool enabled) = 0;
    // index: the position of the changed effect in the group's effects().
    virtual void groupDidChangeEffectAtIndex(const std::shared_ptr<VXGroup>& group, std::int64_t index) = 0;
    virtual void groupEffectDidChangeModifyingState(const std::shared_ptr<VXGroup>& group,
                                                    const std::shared_ptr<VXEffect>& effect) = 0;
};
