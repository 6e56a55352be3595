/*
 * Passes one cursor on twice: to the base class, then to changeValueCursor_.
 */
#include "ui/toolkit/infobar/VXInfoBarSizeControlView.h"

namespace vx::ui {

void VXInfoBarSizeControlView::setSlidingCursor(const QCursor& cursor) {
    VXInfoBarControlView::setSlidingCursor(cursor);
    setChangeValueCursor(cursor);
}

}  // namespace vx::ui
