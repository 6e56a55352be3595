/*
 * Shows at most one progress sheet over a window and takes it down again. Beginning loads a fresh
 * sheet from the interface registry, records it beside its window, picks a translucent or opaque
 * look by whether the screen composites, starts the indicators and shows it window-modal. Ending
 * finds the sheet through its window, stops the indicators, hides it and has it deleted. The lists
 * behind this are made on first use and dropped with their last entry.
 */
#include "ui/toolkit/progress/VXProgressSheets.h"

#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/ViewZOrder.h"
#include "ui/toolkit/progress/ScreenCompositing.h"
#include "ui/toolkit/progress/VXAnimatedIndicator.h"
#include "ui/toolkit/windows/VXSheetPlacement.h"

#include <QBitmap>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <memory>

namespace vx::ui {

namespace {
// Entry i of one list belongs to entry i of the other, so both must grow and shrink together. A
// destroyed widget leaves a null pointer in its place, which keeps the indexes matched.
struct Lists {
    QList<QPointer<QWidget>> windows, sheets;
};
std::unique_ptr<Lists>& lists() {
    // The holder is never freed, so the lists are not torn down during static destruction at exit.
    static auto* l = new std::unique_ptr<Lists>;
    return *l;
}
Lists& ensureLists() {
    if (!lists()) lists() = std::make_unique<Lists>();
    return *lists();
}
int indexOf(const QWidget* window) {
    // Null is refused here because it would match an entry whose window has been destroyed.
    if (!lists() || !window) return -1;
    const auto& windows = lists()->windows;
    for (int i = 0; i < windows.size(); ++i)
        if (windows[i].data() == window) return i;
    return -1;
}
QWidget* contentViewOf(QWidget* sheet) {
    if (auto* content = sheet->findChild<QWidget*>("contentView", Qt::FindDirectChildrenOnly)) return content;
    return sheet;
}

constexpr const char* kOpaqueProperty = "vxOpaqueSheet";

// The sheet's own window paints its panel: the content view's colour without
// its translucency (a dark grey where the content has none), and the window's
// shape is the content's rounded rectangle, which an X server cuts without a
// compositing manager too.
void makeOpaque(QWidget* sheet, QWidget* content) {
    sheet->setAttribute(Qt::WA_TranslucentBackground, false);
    QColor backdrop(40, 40, 40);
    double radius = 0;
    if (const auto* view = dynamic_cast<const VXView*>(content)) {
        if (view->layerStyle().backgroundColor.isValid()) backdrop = view->layerStyle().backgroundColor;
        radius = view->layerStyle().cornerRadius;
    }
    backdrop.setAlpha(255);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, backdrop);
    sheet->setPalette(palette);
    sheet->setAutoFillBackground(true);
    sheet->setProperty(kOpaqueProperty, true);
    // A sheet that is its own content is measured from its own origin; its geometry() would
    // include its position.
    const QRect panel = content == sheet ? sheet->rect() : content->geometry();
    // Square corners need no mask, and an empty panel would mask the whole window away.
    if (radius <= 0 || panel.isEmpty()) return;
    QBitmap shape(sheet->size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(panel, radius, radius);
    // Painting must end before the bitmap is used as the mask.
    painter.end();
    sheet->setMask(shape);
}
}  // namespace

QList<QPointer<QWidget>>& VXProgressSheets::windows() { return ensureLists().windows; }

QList<QPointer<QWidget>>& VXProgressSheets::sheets() { return ensureLists().sheets; }

bool VXProgressSheets::hasLists() { return lists() != nullptr; }

bool VXProgressSheets::isProgressActive(const QWidget* window) { return indexOf(window) >= 0; }

bool VXProgressSheets::isOpaque(const QWidget* sheet) { return sheet && sheet->property(kOpaqueProperty).toBool(); }

void VXProgressSheets::orderSheetFront(QWidget* window) {
    const int i = indexOf(window);
    if (i < 0) return;
    if (QWidget* sheet = lists()->sheets[i].data(); sheet && sheet->isVisible()) sheet->raise();
}

void VXProgressSheets::beginProgressForWindow(QWidget* window, const std::optional<QString>& title) {
    // A second call while a sheet is up changes nothing, not even its title.
    if (!window || isProgressActive(window)) return;
    auto nib = InterfaceRegistry::shared().load(kInterfaceName);
    if (!nib) return;
    std::unique_ptr<QWidget> made = InterfaceRegistry::instantiateFirst<QWidget>(*nib, nullptr);
    if (!made) return;
    // setParent() below makes the window the owner, so the sheet goes with the window if progress
    // is never ended.
    QWidget* sheet = made.release();

    windows().push_back(window);
    sheets().push_back(sheet);

    QWidget* content = contentViewOf(sheet);
    // Decided before the sheet is shown, since translucency has to be set before the native window
    // is created.
    if (ScreenCompositing::currentScreenComposites()) {
        sheet->setAttribute(Qt::WA_TranslucentBackground, true);
        sheet->setAutoFillBackground(false);
    } else {
        makeOpaque(sheet, content);
    }
    for (QWidget* child : ViewZOrder::subviews(content)) {
        if (auto* indicator = dynamic_cast<VXAnimatedIndicator*>(child)) indicator->startAnimation();
        // Without a title the texts from the interface stay; with one, every label and line edit
        // directly in the content gets it.
        if (title) {
            if (auto* label = qobject_cast<QLabel*>(child)) label->setText(*title);
            if (auto* field = qobject_cast<QLineEdit*>(child)) field->setText(*title);
        }
    }
    // Window-modal over its window, centred under its sheet edge, following it.
    sheet->setParent(window, Qt::Sheet | Qt::FramelessWindowHint);
    sheet->setWindowModality(Qt::WindowModal);
    VXSheetPlacement::attach(sheet, window);
    // setParent() leaves a widget hidden, so showing has to follow it.
    sheet->show();
    sheet->raise();
    ViewZOrder::fixZPosition(content);
}

void VXProgressSheets::endProgressForWindow(QWidget* window) {
    const int i = indexOf(window);
    if (i < 0) return;
    Lists& l = *lists();
    if (QWidget* sheet = l.sheets[i].data()) {
        for (QWidget* child : ViewZOrder::subviews(contentViewOf(sheet)))
            if (auto* indicator = dynamic_cast<VXAnimatedIndicator*>(child)) indicator->stopAnimation();
        sheet->hide();
        // Deletion waits for the event loop, so a call from one of the sheet's own handlers does
        // not destroy it midway.
        sheet->deleteLater();
    }
    l.windows.removeAt(i);
    l.sheets.removeAt(i);
    // This frees what l refers to, so l must not be used afterwards.
    if (l.windows.isEmpty()) lists().reset();
}

}  // namespace vx::ui
