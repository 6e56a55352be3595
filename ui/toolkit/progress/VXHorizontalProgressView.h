#pragma once
// The image progress bar: "horizontal_progress_view_01" ... "_05", twice a second.

#include "ui/toolkit/progress/VXImageSequenceView.h"

namespace vx::ui {

class VXHorizontalProgressView : public VXImageSequenceView {
public:
    explicit VXHorizontalProgressView(QWidget* parent = nullptr);
    static std::vector<std::string> frames();
};

}  // namespace vx::ui
