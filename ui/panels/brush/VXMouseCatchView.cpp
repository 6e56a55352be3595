/*
 * Accepting a mouse event stops Qt from passing it to the parent widget; nothing else happens
 * here.
 */
#include "ui/panels/brush/VXMouseCatchView.h"

#include <QMouseEvent>

namespace vx::ui {

void VXMouseCatchView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VXMouseCatchView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VXMouseCatchView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vx::ui
