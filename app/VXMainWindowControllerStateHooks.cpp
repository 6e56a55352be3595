// The brush bar as far as the keys reach it.
#include "app/VXBrushBar.h"
#include "app/VXMainWindowController.h"

bool VXMainWindowController::brushBarShows() const { return isBrushBarVisible(); }

void VXMainWindowController::setBrushBarOpacity(int percent) {
    if (brushBar_) brushBar_->setOpacity(percent);
}
