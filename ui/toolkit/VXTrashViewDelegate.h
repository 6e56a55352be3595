#pragma once
// Decides and performs drops on a VXTrashView. The view never deletes anything
// itself: the delegate checks what it is given (the URLs come from any
// application) and deletes only what it owns.

#include <QList>
#include <QUrl>

namespace vx::ui {

class VXTrashView;

class VXTrashViewDelegate {
public:
    // What a drag carries: its URLs, in the order given.
    struct DraggingInfo {
        QList<QUrl> urls;
    };

    virtual ~VXTrashViewDelegate() = default;
    virtual bool trashViewShouldTrashInfo(VXTrashView* view, const DraggingInfo& info) = 0;
    virtual bool trashViewPerformDragOperation(VXTrashView* view, const DraggingInfo& info) = 0;
};

}  // namespace vx::ui
