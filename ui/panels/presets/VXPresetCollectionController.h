#pragma once
// The preset grid: a horizontal strip of preset items rendered on the active
// layer of the document's layer stack. Selecting an item applies its preset
// (and sets the layer opacity to the preset's amount); the strip follows the
// active preset, and renders its thumbnails again when the crop, the active
// layer (one of its stack), the active layer's source or blend mode, or
// another layer's state changes.
//
// Items are made once per preset and kept, hidden, while another group is
// shown; a new layer stack empties their pictures. Thumbnails are cached by
// preset hash; a render under way holds a marker so each preset renders once
// at a time. Every render carries the generation of the cache it was asked
// for: a new layer stack or a reload starts a new generation, and a render
// that finishes for an older one is dropped, so one document's pictures never
// show in another's strip.
//
// Main thread only.

#include "platform/NotificationCenter.h"
#include "ui/panels/presets/VXPresetCellController.h"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class VXImage;
class VXLayerController;
class VXPreset;
class VXPresetManager;

namespace vx::ui {

// The strip's scroll view: left and right arrows move the selection, other
// keys go on to the window; the wheel scrolls sideways; hovering takes focus.
class VXCollectionView : public QScrollArea {
public:
    static constexpr int kLeftArrow = 123;
    static constexpr int kRightArrow = 124;
    explicit VXCollectionView(QWidget* parent = nullptr);
    std::function<void(int keyCode)> arrowHandler;
    std::function<void(QKeyEvent*)> otherKeyHandler;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
};

class VXPresetCollectionController : public QWidget, public VXPresetCellControllerDelegate {
public:
    static constexpr int kStripHeight = VXPresetCellController::kItemHeight + 8;

    explicit VXPresetCollectionController(VXPresetManager* manager = nullptr, QWidget* parent = nullptr);
    ~VXPresetCollectionController() override;

    // The manager given, else the shared one (looked up at first need).
    VXPresetManager& presetManager() const;
    const std::shared_ptr<VXLayerController>& layerController() const { return layerController_; }
    void setLayerController(std::shared_ptr<VXLayerController> controller);
    const std::vector<std::shared_ptr<VXPreset>>& visiblePresets() const { return visiblePresets_; }
    void setVisiblePresets(std::vector<std::shared_ptr<VXPreset>> presets);
    std::int64_t presetGroupIndex() const { return presetGroupIndex_; }
    void setPresetGroupIndex(std::int64_t index);
    bool doesNotSetActiveLayerOpacity() const { return doesNotSetOpacity_; }
    bool selectionEnabled() const { return selectable_; }
    void setSelectionEnabled(bool enabled) { selectable_ = enabled; }

    void reloadData();
    void refreshThumbnails();
    void reloadAllItems();
    void updateSelection();
    void moveToDirection(int keyCode);
    void refreshScrollView();

    // The selection (at most one index); setting it applies the preset as a
    // user's selection does, unless the grid itself follows the active preset.
    std::optional<int> selectedIndex() const { return selection_; }
    void setSelectedIndex(std::optional<int> index);

    // The shown items, in order; every preset of the manager keeps its item
    // while another group is shown (itemCount() counts them all).
    const std::vector<VXPresetCellController*>& items() const { return items_; }
    std::size_t itemCount() const { return pool_.size(); }
    VXCollectionView* collectionView() const { return scroll_; }
    QLabel* noPresetsMessageField() const { return noPresets_; }
    QWidget* noFavoritesInfoView() const { return noFavorites_; }
    QWidget* noCustomPresetsInfoView() const { return noCustom_; }

    // Thumbnail cache: the image under the preset's hash, a marker while it renders.
    bool hasCachedThumbnail(std::uint64_t hash) const;
    bool isRendering(std::uint64_t hash) const;
    std::uint64_t cacheGeneration() const { return generation_; }
    // Renders asked of the layer controller (tests, benchmark).
    int rendersRequested() const { return renders_; }

    void generatePreviewForCell(VXPresetCellController* cell, std::function<void(const QImage&)> callback) override;
    bool canGeneratePreviewForCell(VXPresetCellController* cell) override;

    static QImage imageFromVXImage(const VXImage& image);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectionChanged();
    void validateVisiblePresetsTitle();
    void layoutViews();
    void dropCache();
    void pruneItems();
    bool holdsActiveLayer() const;

    VXPresetManager* manager_;
    std::shared_ptr<VXLayerController> layerController_;
    std::vector<std::shared_ptr<VXPreset>> visiblePresets_;
    std::int64_t presetGroupIndex_ = 0;
    bool doesNotSetOpacity_ = false;
    bool selectable_ = true;
    std::optional<int> selection_;
    // Hash → thumbnail; an empty optional marks a render under way.
    std::map<std::uint64_t, std::optional<QImage>> cache_;
    std::uint64_t generation_ = 0;
    int renders_ = 0;

    VXCollectionView* scroll_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripLayout_ = nullptr;
    std::vector<VXPresetCellController*> items_;
    // Every item made, shown or hidden, by preset.
    std::map<std::shared_ptr<VXPreset>, VXPresetCellController*> pool_;
    QLabel* noPresets_ = nullptr;
    QLabel* noFavorites_ = nullptr;
    QLabel* noCustom_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<vx::ObserverToken> observers_;
    vx::ObserverToken newImageObserver_;
};

}  // namespace vx::ui
