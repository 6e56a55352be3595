#pragma once
// The side panels' outline: a tree whose rows host cells (one fresh cell per
// row at every reload, its height given by the cell's class), with no branch
// indicators, no indentation and no painted items. It reports the pointer to
// its owner, can take focus on hover, and can be switched so that it neither
// scrolls nor takes clicks.
//
// Selection: selectItem() is the program's and never asks the data source;
// the user's clicks and keys pass through shouldSelectItem() first. The data
// source hears both, told apart by byUser.

#include "ui/toolkit/LocalEventMonitor.h"

#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace vx::ui {

class VXOutlineDataSource;
class VXOutlineModel;

class VXOutlineView : public QTreeView {
public:
    // Points are in the view's model space (origin bottom-left, y up).
    using PointHandler = std::function<void(QPointF)>;

    explicit VXOutlineView(QWidget* parent = nullptr);
    ~VXOutlineView() override;

    void setDataSource(VXOutlineDataSource* source);
    VXOutlineDataSource* dataSource() const;
    VXOutlineModel* outlineModel() const { return model_; }
    void reloadData();
    void noteHeightOfItemsChanged(const std::vector<const void*>& items);

    QWidget* viewForItem(const void* item) const;
    const void* itemAtRow(int visibleRow) const;
    double heightOfItem(const void* item) const;
    void expandItem(const void* item);
    void collapseItem(const void* item);
    bool isItemExpanded(const void* item) const;

    void selectItem(const void* item);  // null clears
    const void* selectedItem() const;

    bool becomeFirstResponderOnMouseOver() const { return focusOnHover_; }
    void setBecomeFirstResponderOnMouseOver(bool on) { focusOnHover_ = on; }
    void setMouseMovedHandler(PointHandler h) { movedHandler_ = std::move(h); }
    void setMouseExitHandler(PointHandler h) { exitHandler_ = std::move(h); }

    bool scrollingEnabled() const { return scrollingEnabled_; }
    void setScrollingEnabled(bool enabled);
    bool hasKeyMonitor() const { return bool(localMonitor_); }

    bool userInterractionEnabled() const { return interactionEnabled_; }
    void setUserInterractionEnabled(bool enabled);

    // No disclosure triangles: the zero rectangle for every row.
    QRectF frameOfOutlineCellAtRow(int) const { return {}; }

    QPointF modelPointFromQt(QPointF p) const { return {p.x(), height() - p.y()}; }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void drawRow(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void hostCells(const QModelIndex& parent);
    bool focusOnHoverAllowed() const;

    VXOutlineModel* model_;
    PointHandler movedHandler_, exitHandler_;
    bool focusOnHover_ = false;
    bool scrollingEnabled_ = true;
    bool interactionEnabled_ = true;
    mutable bool userSelecting_ = false;
    std::unique_ptr<LocalEventMonitor> localMonitor_;
};

}  // namespace vx::ui
