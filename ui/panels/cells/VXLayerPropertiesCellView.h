#pragma once
// The adjust panel's cell for one layer's blend mode and input source, each a
// pop-up button with a label. The cell is given the layer once
// (setCurrentLayer, by the configurator: the active layer when the cell is
// made) and follows that layer's changes from anywhere (undo, the layers
// panel). The blend mode changes with undo, the source without.
//
// The bottom layer of the current document's stack keeps its blend mode and
// source: for it the cell reads as disabled (buttons off, labels 40 %
// opaque). A layer outside that stack is not the bottom one.

#include "platform/NotificationCenter.h"
#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <memory>

class QAction;
class QLabel;
class QMenu;
class VXLayer;

namespace vx::ui {

class VXPopUpButton;

class VXLayerPropertiesCellView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXLayerPropertiesCellView";
    static constexpr int kCellWidth = 271, kCellHeight = 56;

    static std::unique_ptr<VXLayerPropertiesCellView> makeCell();
    explicit VXLayerPropertiesCellView(QWidget* parent = nullptr);
    ~VXLayerPropertiesCellView() override;

    // Builds both menus and starts following the cell's own "enabled".
    void awakeFromNib();

    const std::shared_ptr<VXLayer>& currentLayer() const { return currentLayer_; }
    void setCurrentLayer(std::shared_ptr<VXLayer> layer);

    VXPopUpButton* blendModeButton() const { return blendModeButton_; }
    VXPopUpButton* useOriginalSourceButton() const { return useOriginalSourceButton_; }
    QLabel* blendModeLabel() const { return blendModeLabel_; }
    QLabel* useOriginalSourceLabel() const { return useOriginalSourceLabel_; }
    // Both labels' opacity: 1.0 while enabled, 0.4 otherwise.
    double labelsAlpha() const { return labelsAlpha_; }

    // The menus' actions (an item's data is its tag).
    void selectBlendMode(QAction* item);
    void setUseOriginalSource(QAction* item);
    // The cell's enabled state AND the layer is not the bottom one of the
    // current document's stack. Hides the base's on purpose.
    bool enabled() const;
    void validateUI();
    // Marks the item: a blend mode when it is the layer's, a source item when
    // it names the layer's source. Always true.
    bool validateMenuItem(QAction* item) const;

private:
    QMenu* buildBlendModeMenu();
    QMenu* buildSourceMenu();
    void validateMenu(QMenu* menu) const;

    std::shared_ptr<VXLayer> currentLayer_;
    VXPopUpButton* blendModeButton_ = nullptr;
    VXPopUpButton* useOriginalSourceButton_ = nullptr;
    QLabel* blendModeLabel_ = nullptr;
    QLabel* useOriginalSourceLabel_ = nullptr;
    double labelsAlpha_ = 1.0;
    vx::ObserverToken blendToken_, sourceToken_;
    vx::ObservationToken ownEnabledToken_;
};

}  // namespace vx::ui
