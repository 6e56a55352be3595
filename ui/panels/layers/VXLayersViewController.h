#pragma once
// The layers panel: the layers of the document's stack, top layer first; the
// user chooses the active layer, adds, duplicates and removes layers, drags
// them into a new order, sets the blend mode and reaches the per-layer
// commands from each row's menu. The controller works without its view: a new
// layer stack activates its bottom layer, and every change of the layer count
// activates the layer the notification names. Everything that touches the
// view waits until the view is loaded.

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QWidget;
class VXLayer;
class VXLayerController;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXLayerTableCellView;
class VXLayerTableRowView;
class VXOutlineDisclosureView;
class VXPopUpButton;

class VXLayersViewController : public QObject {
public:
    static constexpr const char* kDragPrefix = "_com.layer.index:";
    static constexpr int kRowHeight = 44;
    static constexpr int kHeaderHeight = 28;
    static constexpr int kVisibleRows = 5;
    // The row menu's commands, in menu order (separators are not listed).
    enum MenuCommand {
        CopyMask = 1, PasteMask, CopySettings = 4, PasteSettings, DuplicateLayer = 7, InvertMask = 9, ClearMask,
        FillMask, Blend = 13, UseOriginalImage
    };

    VXLayersViewController();
    ~VXLayersViewController() override;

    const std::shared_ptr<VXLayerController>& layerController() const { return layerController_; }
    void setLayerController(std::shared_ptr<VXLayerController> controller);
    void setHeightChangeCallback(std::function<void(bool animated)> callback) { heightChangeCallback_ = std::move(callback); }

    // The view, loaded on first use.
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    bool controlsEnabled() const { return controlsEnabled_; }
    void setControlsEnabled(bool enabled);
    bool layersButtonEnabled() const { return layersButtonEnabled_; }
    void setLayersButtonEnabled(bool enabled);
    bool controlsExpanded() const;
    void setControlsExpanded(bool expanded, bool animated = true);
    void toggleExpandAnimated(bool animated);
    void setDisclosureExpanded(bool expanded, bool animated);
    double tableContainerHeight() const;
    double requiredHeight() const;
    // The table container's frame in the panel (y up): y 6 when expanded, below sight when collapsed.
    QRectF tableContainerFrame() const { return tableFrame_; }

    void selectLayer(const std::shared_ptr<VXLayer>& layer);
    void addLayer();
    void removeLayer();
    void reloadTableData();
    void layerCountDidChange(const vx::Notification& notification);
    void validateControls();
    void configureBlendModePopupButton();
    std::vector<QAction*> blendModeMenuItemsForLayer(const std::shared_ptr<VXLayer>& layer, QObject* parent);
    void selectBlendMode(QAction* item);

    // The table, rows top first.
    int numberOfRows() const;
    std::shared_ptr<VXLayer> layerAtRow(int row) const;
    int selectedRow() const { return selectedRow_; }
    VXLayerTableRowView* rowViewAtRow(int row) const;
    VXLayerTableCellView* cellAtRow(int row) const;
    bool shouldSelectRow(int row) const;
    // The user's choice of a row (a click): selects and activates its layer.
    void userSelectedRow(int row);

    // The row's menu, built fresh for its layer; null while controls are off.
    QMenu* menuForRow(int row);
    bool validateMenuItem(QAction* item) const;
    void performMenuCommand(QAction* item);

    // Drag and drop between rows. The dragged string, or none when the row cannot move.
    std::optional<QString> dragStringForRow(int row) const;
    // Whether a drop of the string in the gap above row `row` (n: below the last) moves a layer.
    bool validateDrop(const QString& dragged, int row, bool ontoRow, bool fromThisTable) const;
    bool acceptDrop(const QString& dragged, int row);
    void moveLayerFromIndex(std::int64_t from, std::int64_t above);

    VXButton* addLayerButton() const { return addLayerButton_; }
    VXButton* removeLayerButton() const { return removeLayerButton_; }
    VXPopUpButton* blendModeButton() const { return blendModeButton_; }
    VXOutlineDisclosureView* disclosureView() const { return disclosureView_; }
    QLabel* layersTextField() const { return layersTextField_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    void layoutTableViewAnimated(bool animated);
    void layoutView();
    void rebuildRows();
    int rowOfLayer(const std::shared_ptr<VXLayer>& layer) const;
    std::int64_t indexOfLayer(const std::shared_ptr<VXLayer>& layer) const;
    void startDrag(int row);
    void addLayerPushed(VXAbstractButton*) { addLayer(); }
    void removeLayerPushed(VXAbstractButton*) { removeLayer(); }
    std::optional<std::int64_t> draggedIndex(const QString& dragged) const;

    std::shared_ptr<VXLayerController> layerController_;
    std::function<void(bool)> heightChangeCallback_;
    bool controlsEnabled_ = false;
    bool layersButtonEnabled_ = false;
    bool expanded_ = true;
    int selectedRow_ = -1;
    QRectF tableFrame_;
    vx::ObserverToken countToken_, blendToken_;

    QPointer<QWidget> view_;
    QWidget* headerView_ = nullptr;
    QWidget* tableViewContainer_ = nullptr;
    QWidget* tableView_ = nullptr;
    VXOutlineDisclosureView* disclosureView_ = nullptr;
    QLabel* layersTextField_ = nullptr;
    VXButton* addLayerButton_ = nullptr;
    VXButton* removeLayerButton_ = nullptr;
    VXPopUpButton* blendModeButton_ = nullptr;
    std::vector<VXLayerTableRowView*> rows_;
    // The layer each menu item acts on (an item's represented object).
    std::map<const QAction*, std::weak_ptr<VXLayer>> represented_;
    std::shared_ptr<VXLayer> representedLayer(const QAction* item) const;
    void setRepresentedLayer(QAction* item, const std::shared_ptr<VXLayer>& layer);
};

}  // namespace vx::ui
