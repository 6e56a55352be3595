#pragma once
// The main window's top bar, built by the interface "VXTopBarViewTevo" (the
// extension build's "VXExtTopBarViewTevo").

#include "ui/toolkit/VXBackgroundView.h"

#include <memory>

namespace vx::ui {

class VXTopBarView : public VXBackgroundView {
public:
    using VXBackgroundView::VXBackgroundView;
    static constexpr const char* kInterfaceName = "VXTopBarViewTevo";
    static constexpr const char* kExtensionInterfaceName = "VXExtTopBarViewTevo";
    // The first top bar the interface builds for the owner; null when there is none.
    static std::unique_ptr<VXTopBarView> topBarViewWithOwner(QObject* owner, bool extensionBuild = false);
};

}  // namespace vx::ui
