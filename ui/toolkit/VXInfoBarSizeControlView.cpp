/*
 * Gives one cursor shape to both the base control and setChangeValueCursor().
 */
#include "ui/toolkit/VXInfoBarSizeControlView.h"

namespace vx::ui {

void VXInfoBarSizeControlView::setSlidingCursor(Qt::CursorShape cursor) {
    VXInfoBarControlView::setSlidingCursor(cursor);
    setChangeValueCursor(cursor);
}

}  // namespace vx::ui
