#pragma once
// What an owner hears from its children: groups from their effects, layers
// from their groups, the layer stack from its layers.

#include "platform/Value.h"

#include <memory>

class VXChild;

class VXChildDelegate {
public:
    virtual ~VXChildDelegate() = default;

    // The child's output changed; info, when given, says what (keys of the sender).
    virtual void childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary* info) = 0;
    // A slider gesture on one of the child's parameters began or ended.
    virtual void childDidToggleModifying(const std::shared_ptr<VXChild>& child) = 0;
};
