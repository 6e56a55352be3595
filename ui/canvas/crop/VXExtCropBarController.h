#pragma once
// The crop bar of the editing extension: the same controls, model and
// callback as the application's bar, packed for the narrower area a host
// gives the editor (kDefaultWidth fits them all without overlap).

#include "ui/canvas/crop/VXCropBarController.h"

namespace vx::ui {

class VXExtCropBarController final : public VXCropBarController {
public:
    static constexpr int kDefaultWidth = 840;

    void layoutControls() override;
    int defaultWidth() const override { return kDefaultWidth; }
    const char* interfaceName() const override { return "VXExtCropBarController"; }
};

}  // namespace vx::ui
