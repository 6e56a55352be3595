#pragma once
// A node of a layer's processing tree with a weak link to its owner. Children
// live in std::shared_ptr: they hand themselves to their parent when they
// report. The owner sets the link before the child is shared with another
// thread.

#include "engine/VXChildDelegate.h"

#include <memory>

class VXChild : public std::enable_shared_from_this<VXChild> {
public:
    VXChild() = default;
    virtual ~VXChild() = default;
    VXChild(const VXChild&) = delete;
    VXChild& operator=(const VXChild&) = delete;

    // Null once the owner is gone.
    std::shared_ptr<VXChildDelegate> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<VXChildDelegate>& parent) { parent_ = parent; }

private:
    std::weak_ptr<VXChildDelegate> parent_;
};
