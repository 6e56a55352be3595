/*
 * Fades the whole trail first and lights the new head last.
 */
#include "ui/toolkit/progress/VXFinAnimation.h"

#include <algorithm>

namespace vx::ui {

void VXFinAnimation::step(bool displayedWhenStopped, double headAlpha) {
    const int n = numFins();
    if (n == 0) return;
    position_ = position_ <= 0 ? n - 1 : position_ - 1;
    const double floor = displayedWhenStopped ? 0.15 : 0.01;
    for (double& a : alphas_) a = std::max(floor, a * 0.85);
    // Lit after the fade, so the head shows headAlpha undimmed.
    alphas_[size_t(position_)] = headAlpha;
}

}  // namespace vx::ui
