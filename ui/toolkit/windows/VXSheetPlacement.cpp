#include "ui/toolkit/windows/VXSheetPlacement.h"

#include <QEvent>

namespace vx::ui {

namespace {

constexpr const char* kEdgeProperty = "vxSheetEdge";
constexpr const char* kFollowerName = "vxSheetFollower";

// Holds a window's sheet edge as a child object, so it goes with the window.
class EdgeHolder final : public QObject {
public:
    EdgeHolder(QObject* parent, VXSheetPlacement::SheetEdge edge) : QObject(parent), edge(std::move(edge)) {}
    VXSheetPlacement::SheetEdge edge;
};

// Lives on the sheet; watches the window and the sheet and places the sheet again.
class Follower final : public QObject {
public:
    Follower(QWidget* sheet, QWidget* window) : QObject(sheet), sheet_(sheet), window_(window) {
        setObjectName(kFollowerName);
        window->installEventFilter(this);
        sheet->installEventFilter(this);
    }
    bool watches(const QWidget* window) const { return window_ == window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The sheet's own moves are left alone: a window manager that offsets
        // it by its frame would otherwise be answered with a move for ever.
        const bool follows = watched == window_.data()
                                 ? type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                                       type == QEvent::WindowStateChange || type == QEvent::LayoutRequest
                                 : type == QEvent::Show || type == QEvent::Resize;
        if (follows && sheet_ && window_) VXSheetPlacement::place(sheet_, window_);
        return false;
    }

private:
    QPointer<QWidget> sheet_;
    QPointer<QWidget> window_;
};

}  // namespace

void VXSheetPlacement::setSheetEdge(QWidget* window, SheetEdge edge) {
    if (!window) return;
    auto* old = window->property(kEdgeProperty).value<QObject*>();
    delete old;
    window->setProperty(kEdgeProperty, QVariant::fromValue<QObject*>(edge ? new EdgeHolder(window, std::move(edge)) : nullptr));
}

int VXSheetPlacement::sheetEdge(const QWidget* window) {
    if (!window) return 0;
    auto* holder = dynamic_cast<EdgeHolder*>(window->property(kEdgeProperty).value<QObject*>());
    return holder && holder->edge ? holder->edge() : 0;
}

QRect VXSheetPlacement::sheetRect(const QWidget* window, QSize sheetSize) {
    if (!window) return {QPoint(0, 0), sheetSize};
    return {QPoint((window->width() - sheetSize.width()) / 2, sheetEdge(window)), sheetSize};
}

void VXSheetPlacement::place(QWidget* sheet, const QWidget* window) {
    if (!sheet || !window) return;
    const QRect frame = sheetRect(window, sheet->size());
    const QPoint at = sheet->isWindow() ? window->mapToGlobal(frame.topLeft()) : frame.topLeft();
    if (sheet->pos() != at) sheet->move(at);
}

void VXSheetPlacement::attach(QWidget* sheet, QWidget* window) {
    if (!sheet || !window) return;
    bool following = false;
    // A sheet reused on another window stops following the one it left.
    for (auto* follower : sheet->findChildren<Follower*>(kFollowerName, Qt::FindDirectChildrenOnly)) {
        if (follower->watches(window)) following = true;
        else delete follower;
    }
    if (!following) new Follower(sheet, window);
    place(sheet, window);
}

}  // namespace vx::ui
