// The editing modes and the brush bar as far as the keys, the zoom and the
// document binding reach them.
#include "app/VXMainWindowController.h"

#include "ui/canvas/VXPreviewView.h"

// minimal: full version with the action states
std::int8_t VXMainWindowController::actionState() const { return preview_->controller().actionState(); }

// minimal: full version with the action states
std::int8_t VXMainWindowController::previousActionState() const { return 0; }

// minimal: full version with the action states
void VXMainWindowController::toggleActionState(std::int8_t state) {
    if (state == actionState()) return;
    preview_->controller().setActionState(state);
}

// minimal: full version with the action states
void VXMainWindowController::validateUndoRedo() {}

// minimal: full version with the brush bar
bool VXMainWindowController::brushBarShows() const { return false; }

// minimal: full version with the brush bar
void VXMainWindowController::setBrushBarOpacity(int) {}
