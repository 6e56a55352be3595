#pragma once
// The brush bar's size-like controls: the cursor given for the drop-down
// slider is also the one shown over the caption and while scrubbing (the
// brush bar passes its brush cursor, so scrubbing shows the brush).

#include "ui/toolkit/infobar/VXInfoBarControlView.h"

namespace vx::ui {

class VXInfoBarSizeControlView : public VXInfoBarControlView {
public:
    static constexpr const char* kClassName = "VXInfoBarSizeControlView";

    explicit VXInfoBarSizeControlView(QWidget* parent = nullptr) : VXInfoBarControlView(parent) {}

    void setSlidingCursor(const QCursor& cursor) override;
};

}  // namespace vx::ui
