/*
 * Shows the data source's tree with a widget of the source's own in each row. Callers speak in
 * item pointers, which model_ turns into indexes for the tree calls. A reload replaces the
 * snapshot and the cells, then puts expansion and selection back by item. A click or key selection
 * passes selectionCommand(), which may refuse it, and then selectionChanged(), which reports it;
 * userSelecting_ carries the origin from one to the other. The remaining methods control
 * scrolling, mouse input and focus on hover, and report pointer moves in model coordinates.
 */
#include "ui/toolkit/outline/VXOutlineView.h"

#include "ui/toolkit/outline/VXOutlineDataSource.h"
#include "ui/toolkit/outline/VXOutlineModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace vx::ui {

VXOutlineView::VXOutlineView(QWidget* parent) : QTreeView(parent), model_(new VXOutlineModel(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setIndentation(0);
    setExpandsOnDoubleClick(false);
    // Stops the user from opening and closing rows through the tree itself; expandItem() and
    // collapseItem() still work.
    setItemsExpandable(false);
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // Without tracking, moves with no button held would not arrive, and movedHandler_ would hear
    // of drags alone.
    viewport()->setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

VXOutlineView::~VXOutlineView() = default;

void VXOutlineView::setDataSource(VXOutlineDataSource* source) { model_->setDataSource(source); }
VXOutlineDataSource* VXOutlineView::dataSource() const { return model_->dataSource(); }

void VXOutlineView::reloadData() {
    // Expansion and selection are remembered as item pointers, because the indexes die with the
    // reload. The walk also enters collapsed rows, so an expanded row inside a collapsed one is
    // kept.
    std::vector<const void*> expanded;
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex i = model_->index(r, 0, parent);
            if (isExpanded(i)) expanded.push_back(model_->itemAtIndex(i));
            collect(i);
        }
    };
    collect({});
    const void* selected = selectedItem();
    model_->reload();
    hostCells({});
    // An item that is gone gives an invalid index, which expand() ignores.
    for (const void* item : expanded) expand(model_->indexOfItem(item));
    if (selected) selectItem(selected);
}

void VXOutlineView::hostCells(const QModelIndex& parent) {
    VXOutlineDataSource* source = model_->dataSource();
    if (!source) return;
    for (int r = 0; r < model_->rowCount(parent); ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        if (QWidget* cell = source->viewForItem(model_->itemAtIndex(i))) setIndexWidget(i, cell);
        // Rows under a collapsed parent get their cells too, so expanding it later needs no call
        // to the source.
        hostCells(i);
    }
}

void VXOutlineView::noteHeightOfItemsChanged(const std::vector<const void*>& items) {
    model_->noteHeightOfItemsChanged(items);
    // Lays the rows out again at once from the new size hints.
    doItemsLayout();
}

QWidget* VXOutlineView::viewForItem(const void* item) const { return indexWidget(model_->indexOfItem(item)); }

const void* VXOutlineView::itemAtRow(int visibleRow) const {
    QModelIndex i = model_->index(0, 0);
    // Steps over rows as shown, leaving out children of collapsed ones: if the first item is
    // expanded and has three children, row 2 is its second child. Past the last row the index
    // turns invalid and the result is null.
    for (int r = 0; r < visibleRow && i.isValid(); ++r) i = indexBelow(i);
    return model_->itemAtIndex(i);
}

double VXOutlineView::heightOfItem(const void* item) const { return model_->heightOfIndex(model_->indexOfItem(item)); }
void VXOutlineView::expandItem(const void* item) { expand(model_->indexOfItem(item)); }
void VXOutlineView::collapseItem(const void* item) { collapse(model_->indexOfItem(item)); }
bool VXOutlineView::isItemExpanded(const void* item) const { return isExpanded(model_->indexOfItem(item)); }

// A null or unknown item clears the selection. The current index is not moved.
void VXOutlineView::selectItem(const void* item) {
    const QModelIndex i = model_->indexOfItem(item);
    if (i.isValid())
        selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

const void* VXOutlineView::selectedItem() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? nullptr : model_->itemAtIndex(rows.first());
}

QItemSelectionModel::SelectionFlags VXOutlineView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // Qt's own setCurrentIndex() comes here without an event: that is the program, not the user.
    if (!event) return QTreeView::selectionCommand(index, event);
    VXOutlineDataSource* source = model_->dataSource();
    // NoUpdate leaves the present selection as it was when the source refuses the item.
    if (index.isValid() && source && !source->shouldSelectItem(model_->itemAtIndex(index)))
        return QItemSelectionModel::NoUpdate;
    const auto flags = QTreeView::selectionCommand(index, event);
    // Noted here because the change itself arrives later in selectionChanged(), which cannot tell
    // where it came from.
    if (flags != QItemSelectionModel::NoUpdate) userSelecting_ = true;
    return flags;
}

void VXOutlineView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    const bool byUser = userSelecting_;
    // Cleared before the source is called, so a selection the source makes inside its callback is
    // not taken for the user's.
    userSelecting_ = false;
    if (VXOutlineDataSource* source = model_->dataSource()) source->selectionDidChange(selectedItem(), byUser);
}

void VXOutlineView::setScrollingEnabled(bool enabled) {
    if (enabled == scrollingEnabled_) return;
    scrollingEnabled_ = enabled;
    // Auto-scroll would otherwise still move the rows, for example on a drag near the edge.
    setAutoScroll(enabled);
    if (enabled) {
        localMonitor_.reset();
        return;
    }
    if (localMonitor_) return;
    // Application-wide on purpose, as the panels expect: while an outline stands
    // still, paging and vertical arrows do nothing anywhere.
    localMonitor_ = std::make_unique<LocalEventMonitor>(
        LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown), [](QObject*, QEvent* event) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return !(key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Down || key == Qt::Key_Up);
        });
}

void VXOutlineView::setUserInterractionEnabled(bool enabled) {
    interactionEnabled_ = enabled;
    // Hit testing passes through the whole outline; events already aimed at the rows are dropped too.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

bool VXOutlineView::viewportEvent(QEvent* event) {
    if (!interactionEnabled_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // True marks the event as handled, so the tree does not see it; painting and other
            // events go on below.
            return true;
        default:
            break;
        }
    }
    return QTreeView::viewportEvent(event);
}

bool VXOutlineView::focusOnHoverAllowed() const {
    // The visible rectangle: the bounds as far as no ancestor clips them.
    QRect visible = isVisible() ? rect() : QRect();
    for (const QWidget* p = parentWidget(); p && !visible.isEmpty(); p = p->parentWidget()) {
        // The ancestor's bounds in this view's coordinates. If the outline is 200 high and sits at
        // y -150 in a parent 100 high, the parent covers 150 to 250, leaving the last 50 points
        // visible.
        visible &= QRect(mapFrom(p, QPoint(0, 0)), p->size());
        // A window is not clipped by its own parent, so the walk ends there.
        if (p->isWindow()) break;
    }
    if (visible.isEmpty()) return false;
    QWidget* focus = QApplication::focusWidget();
    // A text editor keeps the focus, so the pointer passing over the outline does not interrupt
    // typing.
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
             qobject_cast<QPlainTextEdit*>(focus));
}

void VXOutlineView::enterEvent(QEnterEvent* event) {
    QTreeView::enterEvent(event);
    if (focusOnHover_ && focusOnHoverAllowed()) setFocus(Qt::MouseFocusReason);
}

void VXOutlineView::leaveEvent(QEvent* event) {
    QTreeView::leaveEvent(event);
    // A leave event carries no position, so the cursor's present one is used.
    if (exitHandler_) exitHandler_(modelPointFromQt(mapFromGlobal(QCursor::pos())));
}

void VXOutlineView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    // The event's position is relative to the viewport; mapping it to the outline gives both
    // handlers the same coordinates.
    if (movedHandler_) movedHandler_(modelPointFromQt(viewport()->mapTo(this, event->position())));
}

void VXOutlineView::wheelEvent(QWheelEvent* event) {
    if (!scrollingEnabled_) {
        event->accept();  // taken and dropped, so no enclosing view scrolls instead
        return;
    }
    QTreeView::wheelEvent(event);
}

}  // namespace vx::ui
