#pragma once
// The main window's top bar, built by the interface "VXTopBarViewTevo" (the
// extension build's "VXExtTopBarViewTevo").

#include "ui/toolkit/backdrops/VXBackgroundView.h"

#include <memory>

namespace vx::ui {

class VXTopBarView : public VXBackgroundView {
public:
    using VXBackgroundView::VXBackgroundView;
    static constexpr const char* kInterfaceName = "VXTopBarViewTevo";
    static constexpr const char* kExtensionInterfaceName = "VXExtTopBarViewTevo";
    // The first top bar the interface builds for the owner; null when there is none.
    // From the interface file of the program this is built into (the
    // extension has a top bar of its own).
    static std::unique_ptr<VXTopBarView> topBarViewWithOwner(QObject* owner);
    static std::unique_ptr<VXTopBarView> topBarViewWithOwner(QObject* owner, bool extensionBuild);
};

}  // namespace vx::ui
