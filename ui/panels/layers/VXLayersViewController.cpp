/*
 * Runs the layers panel: it shows a layer stack as rows and carries out the commands of its
 * header, row menus and drags. Layers are stored bottom first while rows run top down, so
 * layerAtRow and rowOfLayer convert between the two. The active layer is kept by
 * VXLayerCoordinator, and selectLayer is where a selection is shown and activated. Changes in the
 * number of layers come back as a notification that reloads the table and selects the changed
 * layer. The view is built on first use, so methods that touch widgets check for it first.
 */
#include "ui/panels/layers/VXLayersViewController.h"

#include "effects/VXBlendModes.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "platform/UndoManager.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/panels/layers/VXLayerTableCellView.h"
#include "ui/panels/layers/VXLayerTableRowView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/outline/VXOutlineDisclosureView.h"

#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vx::ui {

namespace {

// Marks the row-menu actions that carry a MenuCommand. Blend-mode actions lack this property,
// which is how validateMenuItem tells them apart.
const char* kCommandProperty = "vxLayerCommand";

// The table: drops land between rows; the panel decides what they do.
class LayersTableView : public QWidget {
public:
    explicit LayersTableView(VXLayersViewController* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAcceptDrops(true);
    }

protected:
    // Turns a position into the nearest gap between rows, where 0 is above the first and n below
    // the last. Adding half a row rounds to the nearest edge: 1.4 rows down gives gap 1, 1.6 rows
    // gives gap 2.
    int gapAt(QPointF p) const {
        const int n = owner_->numberOfRows();
        const int row = int((p.y() + VXLayersViewController::kRowHeight / 2.0) / VXLayersViewController::kRowHeight);
        return std::clamp(row, 0, n);
    }
    // A drag from another application has no source widget, so it counts as foreign; a drag from
    // this panel starts at a row, which is a descendant of the table.
    bool accepts(const QDropEvent* e) const {
        return e->mimeData()->hasText() &&
               owner_->validateDrop(e->mimeData()->text(), gapAt(e->position()), false, e->source() != nullptr &&
                                                                                            isAncestorOf(qobject_cast<QWidget*>(e->source())));
    }
    // Any text is let in here because the verdict depends on the gap under the pointer, which
    // dragMoveEvent checks at each move.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasText()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (accepts(e))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (!accepts(e)) return;
        owner_->acceptDrop(e->mimeData()->text(), gapAt(e->position()));
        e->acceptProposedAction();
    }

private:
    VXLayersViewController* owner_;
};

}  // namespace

VXLayersViewController::VXLayersViewController() {
    blendToken_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        kVXLayerDidChangeBlendModeNotification, nullptr, [this](const vx::Notification&) { configureBlendModePopupButton(); }));
}

VXLayersViewController::~VXLayersViewController() {
    // Undo steps for moved layers capture this controller and could otherwise be run after it is
    // gone.
    if (auto* undo = vx::currentUndoManager()) undo->removeAllActionsWithTarget(this);
    countToken_.reset();
    blendToken_.reset();
    // The view may have been given to a container that already deleted it; the guarded pointer is
    // then null and the delete does nothing.
    delete view_.data();
}

std::shared_ptr<VXLayer> VXLayersViewController::representedLayer(const QAction* item) const {
    // Layers are held weakly, so a menu item that outlives its layer yields null instead of
    // keeping the layer alive.
    auto it = represented_.find(item);
    return it == represented_.end() ? nullptr : it->second.lock();
}

void VXLayersViewController::setRepresentedLayer(QAction* item, const std::shared_ptr<VXLayer>& layer) {
    // The clean-up is connected once per action, however often its layer changes. Without it, a
    // new action allocated at the same address would inherit the old entry.
    if (!represented_.count(item))
        QObject::connect(item, &QObject::destroyed, this, [this, item] { represented_.erase(item); });
    represented_[item] = layer;
}

QWidget* VXLayersViewController::view() {
    if (!view_) loadView();
    return view_;
}

void VXLayersViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName("VXLayersViewController");
    view->resize(260, kHeaderHeight + 6 + 5 * kRowHeight + 2);
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, QColor(36, 36, 36));
    view->setPalette(pal);
    view_ = view;
    headerView_ = new QWidget(view);
    headerView_->setAutoFillBackground(true);
    QPalette hp = headerView_->palette();
    hp.setColor(QPalette::Window, QColor(58, 58, 58));
    headerView_->setPalette(hp);
    disclosureView_ = new VXOutlineDisclosureView(headerView_);
    disclosureView_->setImageName("arrow_group");
    disclosureView_->setExpandable(true);
    disclosureView_->setExpanded(true, false);
    // The arrow and the title let mouse presses through, so a click on them reaches the header's
    // event filter and toggles the list.
    disclosureView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layersTextField_ = new QLabel(vx::localized("Layers"), headerView_);
    layersTextField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerView_->installEventFilter(this);
    view->installEventFilter(this);
    blendModeButton_ = new VXPopUpButton(headerView_);
    blendModeButton_->setThreePartNames("button_default", "button_default_on");
    blendModeButton_->setFontSize(11);
    addLayerButton_ = new VXButton(headerView_);
    addLayerButton_->setTitle(QStringLiteral("+"));
    addLayerButton_->setThreePartNames("button_default", "button_default_on");
    addLayerButton_->setTarget(this);
    addLayerButton_->setAction(VXSelector<VXAbstractButton>::of(&VXLayersViewController::addLayerPushed));
    removeLayerButton_ = new VXButton(headerView_);
    removeLayerButton_->setTitle(QString::fromUtf8("\u2212"));
    removeLayerButton_->setThreePartNames("button_default", "button_default_on");
    removeLayerButton_->setTarget(this);
    removeLayerButton_->setAction(VXSelector<VXAbstractButton>::of(&VXLayersViewController::removeLayerPushed));
    tableViewContainer_ = new QScrollArea(view);
    auto* scroll = static_cast<QScrollArea*>(tableViewContainer_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The table keeps the size that layoutView gives it, which is what makes the area scroll when
    // there are more rows than fit.
    scroll->setWidgetResizable(false);
    tableView_ = new LayersTableView(this, nullptr);
    scroll->setWidget(tableView_);

    setControlsEnabled(true);
    configureBlendModePopupButton();
    layoutTableViewAnimated(false);
    reloadTableData();
}

bool VXLayersViewController::controlsExpanded() const { return disclosureView_ ? disclosureView_->expanded() : expanded_; }

void VXLayersViewController::setControlsEnabled(bool enabled) {
    if (enabled == controlsEnabled_) return;
    controlsEnabled_ = enabled;
    setLayersButtonEnabled(enabled);
    // Row menus are not created while the controls are disabled, so the rows are rebuilt to drop
    // or restore them.
    reloadTableData();
    validateControls();
}

void VXLayersViewController::setLayersButtonEnabled(bool enabled) {
    if (enabled == layersButtonEnabled_) return;
    layersButtonEnabled_ = enabled;
    if (disclosureView_) disclosureView_->setExpandable(enabled);
    if (layersTextField_) {
        QColor c(Qt::white);
        if (!enabled) c.setAlphaF(0.5f);
        layersTextField_->setStyleSheet(QString("color: %1;").arg(c.name(QColor::HexArgb)));
    }
}

void VXLayersViewController::toggleExpandAnimated(bool animated) { setDisclosureExpanded(!controlsExpanded(), animated); }

void VXLayersViewController::setDisclosureExpanded(bool expanded, bool animated) {
    // A disclosure that is not expandable, as when the layers button is disabled, refuses the
    // change. An unchanged state returns too, so the container is not told about a new height for
    // nothing.
    if (!disclosureView_ || !disclosureView_->expandable() || disclosureView_->expanded() == expanded) return;
    disclosureView_->setExpanded(expanded, animated);
    expanded_ = expanded;
    validateControls();
    // The container is told first so that it can resize the panel to requiredHeight; the table is
    // then placed for the new state.
    if (heightChangeCallback_) heightChangeCallback_(animated);
    layoutTableViewAnimated(false);
}

void VXLayersViewController::setControlsExpanded(bool expanded, bool animated) {
    if (expanded != controlsExpanded()) {
        toggleExpandAnimated(animated);
        // The toggle has no effect while the disclosure is not expandable or before the view
        // exists, so the requested state is also stored directly.
        if (disclosureView_) disclosureView_->setExpanded(expanded, false);
        expanded_ = expanded;
        validateControls();
    }
}

// Grows with the stack up to kVisibleRows rows; beyond that the list scrolls. The extra 2 pixels
// are there even with no layers.
double VXLayersViewController::tableContainerHeight() const {
    const int n = layerController_ ? int(layerController_->layers().size()) : 0;
    return double(kRowHeight) * std::min(n, kVisibleRows) + 2;
}

double VXLayersViewController::requiredHeight() const {
    return (controlsExpanded() ? tableContainerHeight() + 6 : 0) + kHeaderHeight;
}

void VXLayersViewController::layoutTableViewAnimated(bool) {
    const double h = tableContainerHeight();
    // The frame is measured upwards from the bottom of the panel: 6 pixels above it when open, a
    // full table height below it when closed.
    tableFrame_ = QRectF(0, controlsExpanded() ? 6 : -h, 260, h);
    layoutView();
}

void VXLayersViewController::layoutView() {
    if (!view_) return;
    const int w = view_->width();
    const double total = requiredHeight();
    // The panel's y-up frames, in Qt's space: the header on top, the table under it.
    headerView_->setGeometry(0, 0, w, kHeaderHeight);
    disclosureView_->setGeometry(8, (kHeaderHeight - 12) / 2, 12, 12);
    layersTextField_->setGeometry(26, 0, 80, kHeaderHeight);
    blendModeButton_->setGeometry(w - 150, 4, 90, 20);
    removeLayerButton_->setGeometry(w - 54, 4, 22, 20);
    addLayerButton_->setGeometry(w - 30, 4, 22, 20);
    // Flips the frame to Qt's downward axis. When open, total is header + 6 + h, and taking off 6
    // and h leaves the header height; when closed, header + h - h gives the same. The table
    // therefore starts right under the header in both states.
    const int tableY = int(total - tableFrame_.y() - tableFrame_.height());
    tableViewContainer_->setGeometry(0, tableY, w, int(tableFrame_.height()));
    tableViewContainer_->setVisible(controlsExpanded());
    // Takes 12 pixels off the width for the vertical scroll bar once the rows no longer fit. An
    // empty stack still gets a height of 1.
    tableView_->resize(w - (numberOfRows() > kVisibleRows ? 12 : 0), std::max(1, numberOfRows() * kRowHeight));
    for (int r = 0; r < int(rows_.size()); ++r) rows_[std::size_t(r)]->setGeometry(0, r * kRowHeight, tableView_->width(), kRowHeight);
}

void VXLayersViewController::setLayerController(std::shared_ptr<VXLayerController> controller) {
    if (controller == layerController_) return;
    // The old stack's observer goes before the stack is replaced, so its late notifications cannot
    // reload the table for the new one.
    countToken_.reset();
    layerController_ = std::move(controller);
    if (layerController_)
        countToken_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
            VXLayerControllerLayerCountDidChangeNotification, layerController_.get(),
            [this](const vx::Notification& n) { layerCountDidChange(n); }));
    if (heightChangeCallback_) heightChangeCallback_(false);
    layoutTableViewAnimated(false);
    reloadTableData();
    // The front of the list is the bottom layer, so a new stack starts with its last row chosen.
    if (layerController_ && !layerController_->layers().empty()) selectLayer(layerController_->layers().front());
}

int VXLayersViewController::numberOfRows() const { return layerController_ ? int(layerController_->layers().size()) : 0; }

std::shared_ptr<VXLayer> VXLayersViewController::layerAtRow(int row) const {
    const int n = numberOfRows();
    if (row < 0 || row >= n) return nullptr;
    // With three layers, row 0 shows index 2, the top layer, and row 2 shows index 0, the bottom
    // one.
    return layerController_->layers()[std::size_t(n - 1 - row)];
}

std::int64_t VXLayersViewController::indexOfLayer(const std::shared_ptr<VXLayer>& layer) const {
    if (!layerController_ || !layer) return -1;
    const auto& layers = layerController_->layers();
    auto it = std::find(layers.begin(), layers.end(), layer);
    return it == layers.end() ? -1 : std::int64_t(it - layers.begin());
}

int VXLayersViewController::rowOfLayer(const std::shared_ptr<VXLayer>& layer) const {
    const auto i = indexOfLayer(layer);
    // -1 is passed through for a layer outside this stack; converting it would give row n, which
    // does not exist.
    return i < 0 ? -1 : numberOfRows() - 1 - int(i);
}

VXLayerTableRowView* VXLayersViewController::rowViewAtRow(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : nullptr;
}

VXLayerTableCellView* VXLayersViewController::cellAtRow(int row) const {
    auto* r = rowViewAtRow(row);
    return r ? r->cell() : nullptr;
}

// A single layer is active anyway, so its row is neither selectable nor highlighted.
bool VXLayersViewController::shouldSelectRow(int) const { return numberOfRows() > 1; }

void VXLayersViewController::selectLayer(const std::shared_ptr<VXLayer>& layer) {
    const int row = rowOfLayer(layer);
    // A layer of another stack is ignored, which leaves both the selection and the active layer as
    // they were.
    if (row < 0) return;
    // The program's selection: shown in the table, never sent back as a choice.
    selectedRow_ = numberOfRows() == 1 ? -1 : row;
    for (int r = 0; r < int(rows_.size()); ++r) rows_[std::size_t(r)]->setSelected(r == selectedRow_);
    VXLayerCoordinator::activateLayer(layer);
    validateControls();
}

void VXLayersViewController::userSelectedRow(int row) {
    if (!shouldSelectRow(row)) return;
    if (auto layer = layerAtRow(row)) selectLayer(layer);
}

void VXLayersViewController::addLayer() {
    if (!layerController_ || !layerController_->canAddLayer()) return;
    // The rows are not touched here; layerCountDidChange rebuilds them when the stack reports its
    // new count.
    layerController_->addLayerAboveLayer(VXLayerCoordinator::activeLayer());
}

void VXLayersViewController::removeLayer() {
    if (!layerController_) return;
    auto active = VXLayerCoordinator::activeLayer();
    // The bottom layer stays (the remove button says so; the action checks too).
    if (indexOfLayer(active) <= 0) return;
    layerController_->removeLayer(active);
}

// Emptying the cells first makes each take its layer as new; setCellLayer ignores a layer it
// already has, and a kept row would then show old values.
void VXLayersViewController::reloadTableData() {
    for (auto* row : rows_)
        if (row->cell()) row->cell()->setCellLayer(nullptr);
    rebuildRows();
    // rebuildRows clears the highlights, so the active layer is selected again to bring its row's
    // back.
    if (auto active = VXLayerCoordinator::activeLayer()) selectLayer(active);
}

void VXLayersViewController::rebuildRows() {
    if (!view_) return;
    // The rows there are take the layers again (a new photograph's stack
    // mostly has as many); only a changed count makes or removes rows.
    const int n = numberOfRows();
    while (int(rows_.size()) > n) {
        auto* row = rows_.back();
        rows_.pop_back();
        // The row is hidden at once but deleted later, because this may run from inside one of its
        // own handlers or menu actions.
        row->hide();
        row->deleteLater();
    }
    while (int(rows_.size()) < n) {
        auto* row = new VXLayerTableRowView(tableView_);
        row->setCell(new VXLayerTableCellView);
        rows_.push_back(row);
    }
    const auto activeIndex = indexOfLayer(VXLayerCoordinator::activeLayer());
    for (int r = 0; r < n; ++r) {
        auto layer = layerAtRow(r);
        auto* row = rows_[std::size_t(r)];
        row->setDrawsSeparator(r < n - 1);
        row->setSelected(false);
        auto* cell = row->cell();
        // The controller comes before the layer, since setting the layer draws the thumbnail with
        // the controller's orientation and crop.
        cell->setLayerController(layerController_);
        cell->setCellLayer(layer);
        // The last row is the bottom layer, which cannot be switched off.
        cell->setCanDisableLayer(r != n - 1);
        cell->setCellEnabled(controlsEnabled_);
        // Layers above the active one are shown as inactive. With three layers and index 1 active,
        // rows 1 and 2 are active and row 0 is not.
        cell->setActive(indexOfLayer(layer) <= activeIndex);
        row->setRowMenu(menuForRow(r));
        // The handlers capture the row number and not the layer, and look the layer up when they
        // run. Each rebuild replaces them, so the number fits the current stack.
        row->setClickHandler([this, r] { userSelectedRow(r); });
        row->setDragHandler([this, r] { startDrag(r); });
        row->show();
    }
    layoutView();
}

void VXLayersViewController::layerCountDidChange(const vx::Notification& notification) {
    if (heightChangeCallback_) heightChangeCallback_(false);
    layoutTableViewAnimated(false);
    reloadTableData();
    const vx::Value* index = notification.userInfo.find(VXChangedIndexKey);
    if (index && layerController_) {
        // The -1 default makes an index that is not a number fail the range check, so the
        // selection from the reload stays.
        const auto i = index->toInt64(-1);
        const auto& layers = layerController_->layers();
        if (i >= 0 && std::size_t(i) < layers.size()) selectLayer(layers[std::size_t(i)]);
    }
}

// Brings the buttons and cells in line with the active layer, the expanded state and
// controlsEnabled_. It leaves the rows themselves in place, so it can run after a mere selection
// change.
void VXLayersViewController::validateControls() {
    if (!view_) return;
    const auto active = VXLayerCoordinator::activeLayer();
    const auto activeIndex = indexOfLayer(active);
    const bool expanded = controlsExpanded();
    addLayerButton_->setButtonEnabled(expanded && layerController_ && layerController_->canAddLayer() && controlsEnabled_);
    // An index above 0 rules out both the bottom layer and, through -1, an active layer that is
    // not in this stack.
    removeLayerButton_->setButtonEnabled(expanded && controlsEnabled_ && activeIndex > 0);
    tableView_->setEnabled(controlsEnabled_);
    addLayerButton_->setVisible(expanded);
    removeLayerButton_->setVisible(expanded);
    blendModeButton_->setVisible(expanded);
    for (int r = 0; r < int(rows_.size()); ++r) {
        auto* cell = rows_[std::size_t(r)]->cell();
        if (!cell) continue;
        cell->setCellEnabled(controlsEnabled_);
        cell->setActive(indexOfLayer(cell->cellLayer()) <= activeIndex);
    }
    configureBlendModePopupButton();
}

// Makes one checkable action for each mode of the menu table. The parent should be the menu that
// will hold the actions, because selectBlendMode finds the sibling items through it.
std::vector<QAction*> VXLayersViewController::blendModeMenuItemsForLayer(const std::shared_ptr<VXLayer>& layer,
                                                                         QObject* parent) {
    std::vector<QAction*> items;
    for (int i = 0; i < kVXMenuBlendModeCount; ++i) {
        const std::int32_t mode = Quorral_Blend_Modes[i];
        auto* item = new QAction(vx::localized(ZR_BlendName(mode)), parent);
        item->setData(qint64(mode));
        item->setCheckable(true);
        item->setChecked(layer && layer->blendMode() == mode);
        setRepresentedLayer(item, layer);
        QObject::connect(item, &QAction::triggered, this, [this, item] { selectBlendMode(item); });
        items.push_back(item);
    }
    return items;
}

void VXLayersViewController::selectBlendMode(QAction* item) {
    if (!item) return;
    if (auto layer = representedLayer(item)) layer->setBlendMode(std::int32_t(item->data().toLongLong()));
    // Qt has already toggled the clicked action, so the check marks are set again from the layers'
    // actual modes. Choosing the mode that was already set therefore leaves it checked.
    if (auto* menu = qobject_cast<QMenu*>(item->parent()))
        for (QAction* other : menu->actions()) {
            auto l = representedLayer(other);
            other->setChecked(l && l->blendMode() == other->data().toLongLong());
        }
}

void VXLayersViewController::configureBlendModePopupButton() {
    if (!view_) return;
    auto active = VXLayerCoordinator::activeLayer();
    QMenu* menu = blendModeButton_->popUpMenu();
    if (menu) {
        // The button's menu is built once and then pointed at the new active layer, so an open
        // menu is not destroyed when the selection or a blend mode changes.
        for (QAction* item : menu->actions()) setRepresentedLayer(item, active);
    } else {
        menu = new QMenu(blendModeButton_);
        for (QAction* item : blendModeMenuItemsForLayer(active, menu)) menu->addAction(item);
        blendModeButton_->setPopUpMenu(menu);
    }
    for (QAction* item : menu->actions()) item->setChecked(active && active->blendMode() == item->data().toLongLong());
    const std::int32_t mode = active ? active->blendMode() : 0;
    blendModeButton_->setTitle(vx::localized(ZR_BlendName(mode)));
    // The bottom layer gets no choice of blend mode, in line with the Blend entry in the row menu.
    blendModeButton_->setButtonEnabled(indexOfLayer(active) > 0 && controlsEnabled_);
}

QMenu* VXLayersViewController::menuForRow(int row) {
    auto layer = layerAtRow(row);
    if (!layer || !controlsEnabled_) return nullptr;
    // Created without a parent; setRowMenu makes the row its owner.
    auto* menu = new QMenu;
    auto add = [&](const char* title, MenuCommand command) {
        QAction* item = menu->addAction(vx::localized(title, title));
        item->setProperty(kCommandProperty, int(command));
        setRepresentedLayer(item, layer);
        // The lambda runs with this controller as context, so Qt drops the connection once the
        // controller is destroyed.
        QObject::connect(item, &QAction::triggered, this, [this, item] { performMenuCommand(item); });
        return item;
    };
    add("Copy Mask", CopyMask);
    add("Paste Mask", PasteMask);
    menu->addSeparator();
    add("Copy Settings", CopySettings);
    add("Paste Settings", PasteSettings);
    menu->addSeparator();
    add("Duplicate Layer", DuplicateLayer);
    menu->addSeparator();
    add("Invert Mask", InvertMask);
    add("Clear Mask", ClearMask);
    add("Fill Mask", FillMask);
    menu->addSeparator();
    QAction* blend = add("Blend", Blend);
    auto* submenu = new QMenu(menu);
    for (QAction* item : blendModeMenuItemsForLayer(layer, submenu)) submenu->addAction(item);
    blend->setMenu(submenu);
    QAction* original = add("Use Original Image", UseOriginalImage);
    original->setCheckable(true);
    original->setChecked(layer->useOriginalSource());
    const bool bottom = indexOfLayer(layer) == 0;
    blend->setEnabled(!bottom);
    // What can be pasted and which editing mode is on may change after the menu is built, so the
    // items are checked again each time it opens.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* item : menu->actions())
            if (!item->isSeparator()) item->setEnabled(validateMenuItem(item));
    });
    // The first check happens right away, so the items are also correct for a menu handler that
    // receives the menu without showing it.
    for (QAction* item : menu->actions())
        if (!item->isSeparator()) item->setEnabled(validateMenuItem(item));
    return menu;
}

bool VXLayersViewController::validateMenuItem(QAction* item) const {
    if (!item) return false;
    auto layer = representedLayer(item);
    const QVariant command = item->property(kCommandProperty);
    if (!command.isValid()) {
        // A blend-mode item: checked when it names its layer's mode.
        item->setChecked(layer && layer->blendMode() == item->data().toLongLong());
        return true;
    }
    // Crop mode blocks all mask commands, while gradient mode blocks just copying and pasting the
    // mask.
    const bool crop = VXPanelContext::isCropMode(), gradient = VXPanelContext::isGradientMode();
    switch (command.toInt()) {
    case CopyMask: return !crop && !gradient;
    case PasteMask: return !crop && !gradient && VXLayerCoordinator::canPasteMask();
    case CopySettings: return true;
    case PasteSettings: return VXLayerCoordinator::canPasteParameters();
    case DuplicateLayer: return layerController_ && layerController_->canAddLayer() && controlsEnabled_;
    case InvertMask:
    case ClearMask:
    case FillMask: return !crop;
    case Blend: return indexOfLayer(layer) > 0;
    case UseOriginalImage: return indexOfLayer(layer) > 0;
    default: return true;
    }
}

void VXLayersViewController::performMenuCommand(QAction* item) {
    auto layer = representedLayer(item);
    // Checked again on execution, because conditions may have changed since the menu was shown. A
    // layer that no longer exists ends the command here.
    if (!layer || !validateMenuItem(item)) return;
    switch (item->property(kCommandProperty).toInt()) {
    case CopyMask: VXLayerCoordinator::copyLayerMaskFromLayer(layer); break;
    case PasteMask: VXLayerCoordinator::pasteLayerMaskIntoLayer(layer); break;
    case CopySettings: VXLayerCoordinator::copyLayerParametersFromLayer(layer); break;
    case PasteSettings: VXLayerCoordinator::pasteLayerParametersIntoLayer(layer); break;
    case DuplicateLayer:
        if (layerController_) layerController_->insertCopiedLayer(layer, layer);
        break;
    case InvertMask: layer->mask()->invert(); break;
    case ClearMask: layer->mask()->clear(); break;
    case FillMask: layer->mask()->fillMask(); break;
    case UseOriginalImage:
        layer->setUseOriginalSource(!layer->useOriginalSource());
        // The click has already flipped the check mark on its own; it is set again from the layer,
        // which has the final say.
        item->setChecked(layer->useOriginalSource());
        break;
    default: break;
    }
}

std::optional<QString> VXLayersViewController::dragStringForRow(int row) const {
    const int n = numberOfRows();
    auto layer = layerAtRow(row);
    // The bottom layer cannot be dragged, and with two layers the other one has nowhere to go. The
    // text carries the layer's index and not its row: with four layers, row 0 gives the prefix
    // followed by 3.
    if (!layer || row == n - 1 || n <= 2) return std::nullopt;
    return QString("%1%2").arg(kDragPrefix).arg(indexOfLayer(layer));
}

// Reads the index back out of the dragged text. Text without the prefix, without a number after it
// or with an index out of range gives no value, so unrelated text is refused.
std::optional<std::int64_t> VXLayersViewController::draggedIndex(const QString& dragged) const {
    if (!dragged.startsWith(kDragPrefix)) return std::nullopt;
    bool ok = false;
    const qlonglong d = dragged.mid(int(std::char_traits<char>::length(kDragPrefix))).toLongLong(&ok);
    // Only a layer of this stack other than the bottom one can move.
    if (!ok || d < 1 || d >= numberOfRows()) return std::nullopt;
    return std::int64_t(d);
}

bool VXLayersViewController::validateDrop(const QString& dragged, int row, bool ontoRow, bool fromThisTable) const {
    if (ontoRow || !fromThisTable) return false;
    const auto d = draggedIndex(dragged);
    if (!d) return false;
    const std::int64_t n = numberOfRows();
    // The gaps directly above and below the dragged row would change nothing. With n = 4 and index
    // 2 the layer is in row 1, so gaps 1 and 2 are refused.
    if (row == n - *d - 1 || row == n - *d) return false;
    // Gap n lies under the bottom layer, which must stay the lowest, so it is excluded.
    return row >= 0 && row < n;
}

bool VXLayersViewController::acceptDrop(const QString& dragged, int row) {
    const auto d = draggedIndex(dragged);
    if (!d) return false;
    // Converts the gap into the index of the layer just under it. With four layers, gap 0 gives 3,
    // on top of everything, and gap 3 gives 0, right above the bottom layer.
    moveLayerFromIndex(*d, std::int64_t(numberOfRows()) - 1 - row);
    return true;
}

// Moves the layer at index from to just above the layer at index above, both counted before the
// move. Undo runs this same method with the reverse indices, which in turn registers the redo.
void VXLayersViewController::moveLayerFromIndex(std::int64_t from, std::int64_t above) {
    const std::int64_t n = numberOfRows();
    // Without a stack n is 0, so this range check also keeps the code below from using a null
    // controller.
    if (from == above || from < 0 || from >= n || above < 0 || above >= n) return;
    if (auto* undo = vx::currentUndoManager()) {
        // Taking the layer out shifts the indices between the two places. In A B C D, moving 1
        // above 3 gives A C D B, and the way back is 3 above 0. Moving 3 above 0 gives A D B C,
        // and the way back is 1 above 3.
        const std::int64_t undoFrom = above <= from ? above + 1 : above;
        const std::int64_t undoAbove = above >= from ? from - 1 : from;
        undo->registerUndo(this, [this, undoFrom, undoAbove] { moveLayerFromIndex(undoFrom, undoAbove); });
    }
    auto layer = layerController_->layers()[std::size_t(from)];
    layerController_->moveLayer(layer, above);
    // The number of layers is unchanged by a move, so the table is reloaded here and not left to
    // the count notification.
    reloadTableData();
    validateControls();
}

bool VXLayersViewController::eventFilter(QObject* watched, QEvent* event) {
    // The header strip: a click opens or closes the list.
    if (watched == headerView_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggleExpandAnimated(true);
        // The press is consumed, so it does not travel on to the header or the widgets behind it.
        return true;
    }
    // Placed by its container: the rows follow the panel's new size.
    if (watched == view_ && event->type() == QEvent::Resize) layoutView();
    return QObject::eventFilter(watched, event);
}

void VXLayersViewController::startDrag(int row) {
    const auto text = dragStringForRow(row);
    auto* source = rowViewAtRow(row);
    if (!text || !source) return;
    // The row is the drag's source, which is how the table recognises the drag as its own when it
    // hovers and drops.
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData;
    mime->setText(*text);
    drag->setMimeData(mime);
    drag->setPixmap(source->grab());
    // exec returns when the drag has ended. The move itself is done by the table's dropEvent, so
    // the result is not needed here.
    drag->exec(Qt::MoveAction);
}

}  // namespace vx::ui
