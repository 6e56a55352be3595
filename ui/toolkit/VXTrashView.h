#pragma once
// A drop target for URL drags showing "DRAG HERE TO DELETE"; whether a drag
// may drop and what the drop does are its delegate's. Only drags carrying
// URLs are offered to the delegate; every other kind is refused here.

#include "ui/toolkit/VXTrashViewDelegate.h"
#include "ui/toolkit/VXView.h"

class QMimeData;

namespace vx::ui {

class VXTrashView : public VXView {
public:
    static constexpr const char* kPrompt = "DRAG HERE TO DELETE";

    explicit VXTrashView(QWidget* parent = nullptr);

    VXTrashViewDelegate* delegate() const { return delegate_; }
    void setDelegate(VXTrashViewDelegate* delegate) { delegate_ = delegate; }

    // The drag's operation: move (our delete) when the delegate accepts, else none.
    Qt::DropAction draggingEntered(const QMimeData* data);
    bool performDragOperation(const QMimeData* data);
    static bool carriesAcceptedType(const QMimeData* data);

protected:
    void drawRect(QPainter& painter) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    VXTrashViewDelegate* delegate_ = nullptr;
};

}  // namespace vx::ui
