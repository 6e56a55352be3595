/*
 * Gives the image sequence base five frame names and a 500 ms cycle, so each frame shows for 100
 * ms.
 */
#include "ui/toolkit/progress/VXHorizontalProgressView.h"

namespace vx::ui {

std::vector<std::string> VXHorizontalProgressView::frames() {
    std::vector<std::string> out;
    for (int i = 1; i <= 5; ++i) out.push_back("horizontal_progress_view_0" + std::to_string(i));
    return out;
}

VXHorizontalProgressView::VXHorizontalProgressView(QWidget* parent) : VXImageSequenceView(frames(), 500, parent) {}

}  // namespace vx::ui
