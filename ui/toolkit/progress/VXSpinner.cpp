/*
 * Builds the twelve frame names, padding 0 to 9 to two digits, and hands them to the image
 * sequence base.
 */
#include "ui/toolkit/progress/VXSpinner.h"

namespace vx::ui {

std::vector<std::string> VXSpinner::frames() {
    std::vector<std::string> out;
    for (int i = 0; i < 12; ++i) out.push_back((i < 10 ? "spinner0" : "spinner") + std::to_string(i));
    return out;
}

VXSpinner::VXSpinner(QWidget* parent) : VXImageSequenceView(frames(), 1000, parent) {}

}  // namespace vx::ui
