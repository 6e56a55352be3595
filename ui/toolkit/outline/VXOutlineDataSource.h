#pragma once
// What a VXOutlineView shows: a tree of the owner's items, given as raw
// pointers the owner keeps alive until the next reload (nullptr is the root).
// The view asks for the whole tree at reloadData() and keeps nothing else.

class QWidget;

namespace vx::ui {

class VXOutlineDataSource {
public:
    virtual ~VXOutlineDataSource() = default;

    virtual int numberOfChildrenOfItem(const void* item) = 0;
    virtual const void* childOfItem(int index, const void* item) = 0;
    virtual bool isItemExpandable(const void*) { return false; }
    // The row's height; the cells' classes answer it (VXCellView::cellHeight<T>()).
    virtual double heightOfRowByItem(const void* item) = 0;
    // A fresh cell for the row; the outline owns it. Null leaves the row empty.
    virtual QWidget* viewForItem(const void* item) = 0;
    // Asked for selections made by the user only; programmatic ones never ask.
    virtual bool shouldSelectItem(const void*) { return true; }
    // After every change of the selection; byUser tells the user's from the program's.
    virtual void selectionDidChange(const void* /*selected, null when none*/, bool /*byUser*/) {}
};

}  // namespace vx::ui
