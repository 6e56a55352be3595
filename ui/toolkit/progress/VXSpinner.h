#pragma once
// The image spinner: "spinner00" ... "spinner11", once a second.

#include "ui/toolkit/progress/VXImageSequenceView.h"

namespace vx::ui {

class VXSpinner : public VXImageSequenceView {
public:
    explicit VXSpinner(QWidget* parent = nullptr);
    static std::vector<std::string> frames();
};

}  // namespace vx::ui
