/*
 * Shows the visible presets as a sideways scrolling strip of items, supplies their thumbnails and
 * ties the selected item to the coordinator's active preset. reloadData() turns the preset list
 * into widgets from a pool, refreshThumbnails() has the shown items refresh, and
 * generatePreviewForCell() answers from the cache or starts a render on the layer controller.
 * Changes of the crop, the active layer or the layers around it drop the cache and raise a
 * generation number, which makes renders still under way stale. Selection runs both ways, by click
 * or arrow to the coordinator and by notification back, and the test for an unchanged index ends
 * the round trip.
 */
#include "ui/panels/presets/VXPresetCollectionController.h"

#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/Bitmap.h"
#include "platform/qt/QtLocalization.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <set>

namespace vx::ui {

// --- The scroll view ---

VXCollectionView::VXCollectionView(QWidget* parent) : QScrollArea(parent) {
    // The wheel and the arrows scroll the strip; a bar would cover the names.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Arrow keys reach the strip only while it has the focus.
    setFocusPolicy(Qt::StrongFocus);
}

// The arrows are consumed even without a handler, so the scroll area does not scroll by itself.
// Other keys go to otherKeyHandler or, when there is none, are ignored so that the parent widget
// gets them.
void VXCollectionView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        if (arrowHandler) arrowHandler(event->key() == Qt::Key_Left ? kLeftArrow : kRightArrow);
        event->accept();
        return;
    }
    if (otherKeyHandler) {
        otherKeyHandler(event);
        return;
    }
    event->ignore();
}

void VXCollectionView::wheelEvent(QWheelEvent* event) {
    // A vertical wheel or swipe scrolls the strip sideways.
    const QPoint delta = event->angleDelta();
    // Sideways movement wins when a swipe has both. An angle delta of 120, one notch on common
    // wheels, moves the strip by 60 pixels, and the scroll bar clamps at both ends.
    const int d = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - d / 2);
    event->accept();
}

void VXCollectionView::enterEvent(QEnterEvent* event) {
    QScrollArea::enterEvent(event);
    // Taking the focus under the pointer lets the arrows work without a click, which would change
    // the selection.
    setFocus(Qt::MouseFocusReason);
}

// --- The grid ---

namespace {

// The label starts hidden; validateVisiblePresetsTitle() decides which of the three messages is
// shown.
QLabel* infoLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet("color: rgb(150, 150, 150); background: transparent;");
    l->hide();
    return l;
}

}  // namespace

VXPresetCollectionController::VXPresetCollectionController(VXPresetManager* manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setObjectName("VXPresetCollectionController");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(34, 34, 34));
    setPalette(pal);
    setMinimumHeight(kStripHeight);

    scroll_ = new VXCollectionView(this);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    stripLayout_ = new QHBoxLayout(strip_);
    stripLayout_->setContentsMargins(4, 4, 4, 4);
    stripLayout_->setSpacing(4);
    // The stretch stays behind the items, which reloadData() inserts from index 0, and packs them
    // to the left.
    stripLayout_->addStretch(1);
    scroll_->setWidget(strip_);
    // Lets the strip follow its layout as items come and go, and fill the viewport when they are
    // few.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->arrowHandler = [this](int code) { moveToDirection(code); };

    noPresets_ = infoLabel(this, vx::localized("No presets"));
    noFavorites_ = infoLabel(this, vx::localized("Mark presets with the star to see them here"));
    noCustom_ = infoLabel(this, vx::localized("Presets you create appear here"));

    auto& center = vx::NotificationCenter::defaultCenter();
    // Registers for any sender and keeps the token in observers_. Handlers that care about the
    // sender compare n.object themselves.
    auto add = [&](const char* name, std::function<void(const vx::Notification&)> f) {
        observers_.emplace_back(center.addObserver(name, nullptr, std::move(f)));
    };
    add(VXLayerControllerNewCroppedImageIsSetNotification, [this](const vx::Notification& n) {
        // Only its own stack's crop: the next photograph's stack announces
        // its first crop while the grid still shows the last one.
        if (layerController_ && n.object == layerController_.get()) reloadAllItems();
    });
    add(VXActiveLayerDidChangeNotification, [this](const vx::Notification&) {
        // A layer of another stack (the next photograph's, before the grid
        // has it) renders nothing here: only the selection may follow.
        if (!holdsActiveLayer()) {
            updateSelection();
            return;
        }
        reloadAllItems();
    });
    add(VXActivePresetDidChangeNotification, [this](const vx::Notification&) { updateSelection(); });
    add(kVXLayerDidChangeStateNotification, [this](const vx::Notification& n) {
        auto active = VXLayerCoordinator::activeLayer();
        // The active layer's own state change is left out; a change in another layer of this stack
        // can alter the picture the preset is rendered on.
        if (!layerController_ || n.object == active.get()) return;
        for (const auto& layer : layerController_->layers())
            if (layer.get() == n.object) {
                reloadAllItems();
                return;
            }
    });
    // Source and blend mode count for the active layer alone, and only when it belongs to the
    // grid's own stack.
    auto activeOnly = [this](const vx::Notification& n) {
        auto active = VXLayerCoordinator::activeLayer();
        if (active && n.object == active.get() && holdsActiveLayer()) reloadAllItems();
    };
    add(kVXLayerDidChangeSourceNotification, activeOnly);
    add(kVXLayerDidChangeBlendModeNotification, activeOnly);
    // The shared manager reads its folders on first use: not before there is something to show.
    if (manager_) validateVisiblePresetsTitle();
    layoutViews();
}

// Render callbacks hold just a weak pointer to alive_, so those arriving after the destructor stop
// before touching the controller. The observer tokens are released ahead of the other members,
// since their handlers capture this.
VXPresetCollectionController::~VXPresetCollectionController() {
    *alive_ = false;
    observers_.clear();
    newImageObserver_.reset();
}

VXPresetManager& VXPresetCollectionController::presetManager() const {
    return manager_ ? *manager_ : VXPresetManager::sharedManager();
}

// The order matters: items have to exist before they are asked to refresh, and setSelectedIndex()
// checks its index against them. The old index survives reloadData() until updateSelection()
// matches it with the active preset.
void VXPresetCollectionController::setVisiblePresets(std::vector<std::shared_ptr<VXPreset>> presets) {
    if (presets == visiblePresets_) return;
    visiblePresets_ = std::move(presets);
    reloadData();
    refreshThumbnails();
    updateSelection();
    validateVisiblePresetsTitle();
}

// The index changes no items; it decides which message an empty grid shows.
void VXPresetCollectionController::setPresetGroupIndex(std::int64_t index) {
    if (index == presetGroupIndex_) return;
    presetGroupIndex_ = index;
    validateVisiblePresetsTitle();
}

// Clearing the cache also forgets renders under way, so the same presets can be requested again.
// Without the new generation, a late render would put its old picture into the fresh cache.
void VXPresetCollectionController::dropCache() {
    cache_.clear();
    ++generation_;
}

void VXPresetCollectionController::setLayerController(std::shared_ptr<VXLayerController> controller) {
    if (controller == layerController_) return;
    // The observer is bound to the old controller, so it goes before the controller is replaced.
    newImageObserver_.reset();
    layerController_ = std::move(controller);
    if (layerController_) {
        const QSize size = VXPresetCellController::previewSizeForScale(devicePixelRatioF());
        // Set before any request, so that thumbnails are rendered at the size the items show on
        // this screen.
        layerController_->setPresetPreviewSize(vx::Size{double(size.width()), double(size.height())});
        newImageObserver_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
            VXLayerControllerNewImageIsSetNotification, layerController_.get(),
            [this](const vx::Notification&) { refreshThumbnails(); }));
    }
    dropCache();
    // The items stay; their pictures were of the last photograph. Items kept
    // for another group are emptied too, so none shows it when it comes back.
    for (const auto& [preset, item] : pool_) item->clearThumbnail();
    // Pictures are not requested here; the new-image notification of this controller does that
    // through refreshThumbnails().
    reloadData();
}

void VXPresetCollectionController::reloadData() {
    // Every preset keeps its item, shown or not, so its thumbnail stays on
    // screen and going back to a group (RAW and standard photographs) makes
    // no widgets.
    std::vector<VXPresetCellController*> old = std::move(items_);
    items_.clear();
    for (const auto& preset : visiblePresets_) {
        // A preset seen for the first time gets an empty slot, filled on the next line; a known
        // one gives back its old widget.
        auto& item = pool_[preset];
        if (!item) item = new VXPresetCellController(preset, &presetManager(), strip_);
        items_.push_back(item);
    }
    for (auto* item : old)
        if (std::find(items_.begin(), items_.end(), item) == items_.end()) {
            stripLayout_->removeWidget(item);
            item->setSelected(false);
            item->hide();
        }
    // Comes after the loop above, which still uses pointers to the former items.
    pruneItems();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto* item = items_[i];
        // Taking each item out and putting it back at its index sorts the strip. Going from A, B,
        // C to C, A, B has gone already, C lands at 0 and A at 1.
        stripLayout_->removeWidget(item);
        stripLayout_->insertWidget(int(i), item);
        item->setDelegate(this);
        item->setSelected(selection_ && *selection_ == int(i));
        // The position is looked up at click time, because the item may have moved since the
        // handler was set.
        item->setClickHandler([this, item] {
            if (!selectable_) return;
            auto it = std::find(items_.begin(), items_.end(), item);
            if (it != items_.end()) setSelectedIndex(int(it - items_.begin()));
        });
        item->show();
    }
    // A shorter list can leave the selection past its end; it is dropped without activating
    // anything.
    if (selection_ && *selection_ >= int(items_.size())) selection_.reset();
}

void VXPresetCollectionController::pruneItems() {
    // Items of presets the manager no longer holds (deleted, or gone from the
    // folders) go, unless shown.
    std::set<const VXPreset*> held;
    // Shown presets count as held even if the manager has dropped them, so items_ never points at
    // an item removed here.
    for (const auto& p : visiblePresets_) held.insert(p.get());
    for (const auto& groups : {presetManager().defaultPresetGroups(), presetManager().customPresetGroups()})
        for (const auto& group : groups)
            for (const auto& p : group->presets()) held.insert(p.get());
    for (auto it = pool_.begin(); it != pool_.end();) {
        if (held.count(it->first.get())) {
            ++it;
            continue;
        }
        stripLayout_->removeWidget(it->second);
        it->second->hide();
        // Not at once: the item may be the one whose command removed its preset.
        it->second->deleteLater();
        // erase() gives the next valid position, so the loop goes on without a separate step.
        it = pool_.erase(it);
    }
}

// False without a layer controller, without an active layer, or when that layer belongs to another
// stack.
bool VXPresetCollectionController::holdsActiveLayer() const {
    if (!layerController_) return false;
    const auto active = VXLayerCoordinator::activeLayer();
    const auto& layers = layerController_->layers();
    return active && std::find(layers.begin(), layers.end(), active) != layers.end();
}

void VXPresetCollectionController::refreshThumbnails() {
    for (auto* item : items_) item->refresh();
}

// Both the controller's preview cache and the grid's own are emptied before the refresh; otherwise
// items would get pictures of the former crop or layer back.
void VXPresetCollectionController::reloadAllItems() {
    if (layerController_) layerController_->resetPreviewCache();
    dropCache();
    reloadData();
    refreshThumbnails();
    updateSelection();
}

// Finds the first visible preset equal to the active one, by isEqual() and not by address. With no
// match the selection is cleared, and selectionChanged() then leaves the active preset alone.
void VXPresetCollectionController::updateSelection() {
    const auto active = VXLayerCoordinator::activePreset();
    std::optional<int> wanted;
    if (active)
        for (std::size_t i = 0; i < visiblePresets_.size(); ++i)
            if (visiblePresets_[i]->isEqual(*active)) {
                wanted = int(i);
                break;
            }
    if (wanted == selection_) return;
    // Following the coordinator must not change the layer. With the layer at 40 and the preset's
    // amount at 100, merely showing the selection would otherwise raise the opacity to 100.
    doesNotSetOpacity_ = true;
    setSelectedIndex(wanted);
    doesNotSetOpacity_ = false;
}

// An index out of range means no selection. Choosing the selected item again does nothing, so it
// does not reset an opacity adjusted since.
void VXPresetCollectionController::setSelectedIndex(std::optional<int> index) {
    if (index && (*index < 0 || *index >= int(items_.size()))) index.reset();
    if (index == selection_) return;
    selection_ = index;
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setSelected(selection_ && *selection_ == int(i));
    selectionChanged();
}

void VXPresetCollectionController::selectionChanged() {
    if (!selection_ || *selection_ >= int(visiblePresets_.size())) return;
    // A copy, not a reference: activating the preset sends notifications, and a handler may
    // replace the visible list meanwhile.
    const auto preset = visiblePresets_[std::size_t(*selection_)];
    // Usage is not reported anywhere: the application sends nothing off the machine.
    VXLayerCoordinator::activatePreset(preset);
    if (!doesNotSetOpacity_)
        if (auto layer = VXLayerCoordinator::activeLayer()) layer->setOpacity(float(preset->amount()));
}

// Without a selection either arrow picks the first item. The ends do not wrap: with five presets
// and index 4 selected, the right arrow asks for 5 and returns.
void VXPresetCollectionController::moveToDirection(int keyCode) {
    const int n = int(visiblePresets_.size());
    if (n == 0) return;
    int target = 0;
    if (selection_) {
        target = keyCode == VXCollectionView::kRightArrow ? *selection_ + 1 : *selection_ - 1;
        if (target < 0 || target >= n) return;
    }
    setSelectedIndex(target);
    reloadData();
    // The bound is tested again because the selection above may have led to a different list.
    if (target < int(items_.size())) scroll_->ensureWidgetVisible(items_[std::size_t(target)], 0, 0);
}

void VXPresetCollectionController::refreshScrollView() {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(bar->value() + (bar->value() < 0 ? 1 : -1));
}

void VXPresetCollectionController::validateVisiblePresetsTitle() {
    // The manager is not asked while there are presets, which keeps a shared manager from reading
    // its folders just for this.
    if (!visiblePresets_.empty()) {
        noPresets_->hide();
        noFavorites_->hide();
        noCustom_->hide();
        return;
    }
    const bool f = presetGroupIndex_ == presetManager().favoritePresetsGroupIndex();
    const bool c = presetGroupIndex_ == presetManager().customPresetsGroupIndex();
    noPresets_->setVisible(!(f || c));
    noFavorites_->setVisible(f);
    noCustom_->setVisible(c);
}

// A hash missing from the cache was not requested or failed, an empty entry is being rendered, and
// a filled one is ready.
bool VXPresetCollectionController::hasCachedThumbnail(std::uint64_t hash) const {
    auto it = cache_.find(hash);
    return it != cache_.end() && it->second.has_value();
}

bool VXPresetCollectionController::isRendering(std::uint64_t hash) const {
    auto it = cache_.find(hash);
    return it != cache_.end() && !it->second.has_value();
}

bool VXPresetCollectionController::canGeneratePreviewForCell(VXPresetCellController*) {
    return layerController_ && layerController_->image() != nullptr;
}

// Copies the pixels into a Qt image and drops any alpha. Bitmaps without data or with other than 8
// bits per component give a null image, which the render callback treats as a failure.
QImage VXPresetCollectionController::imageFromVXImage(const VXImage& image) {
    auto bitmap = image.CGImage();
    if (!bitmap || !bitmap->data || bitmap->bitsPerComponent != 8) return {};
    const std::size_t spp = bitmap->samplesPerPixel();
    const bool alphaFirst = vx::alphaComesFirst(bitmap->alphaInfo);
    QImage out(int(bitmap->width), int(bitmap->height), QImage::Format_RGB32);
    for (std::size_t y = 0; y < bitmap->height; ++y) {
        // Rows are stepped by bytesPerRow because they may be padded: five RGB pixels use 15 bytes
        // of a row that may take 16.
        const std::uint8_t* row = bitmap->data.get() + y * bitmap->bytesPerRow;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        for (std::size_t x = 0; x < bitmap->width; ++x) {
            const std::uint8_t* px = row + x * spp;
            if (spp >= 3) {
                // With alpha first the four bytes are A, R, G, B, so red is at offset 1; otherwise
                // it is at 0.
                const std::size_t o = (spp == 4 && alphaFirst) ? 1 : 0;
                dst[x] = qRgb(px[o], px[o + 1], px[o + 2]);
            } else {
                // One or two samples per pixel are read as grey, from the first sample.
                dst[x] = qRgb(px[0], px[0], px[0]);
            }
        }
    }
    return out;
}

void VXPresetCollectionController::generatePreviewForCell(VXPresetCellController* cell,
                                                          std::function<void(const QImage&)> callback) {
    if (!cell || !cell->preset() || !layerController_) return;
    // The cache goes by the preset's hash, so presets with the same hash share one picture.
    const std::uint64_t key = cell->preset()->hash();
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        if (it->second) callback(*it->second);
        // A render of this preset is under way: only its first request is answered.
        return;
    }
    // The marker goes in before the render starts. If the callback ran at once, setting it
    // afterwards would wipe out the finished picture.
    cache_[key] = std::nullopt;
    ++renders_;
    // These record what the render was made for; the callback compares them with the present state
    // before using the picture.
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t generation = generation_;
    std::weak_ptr<VXLayerController> madeFor = layerController_;
    layerController_->getThumbnailPreviewForPreset(
        cell->preset(), [this, alive, generation, madeFor, key, callback = std::move(callback)](
                            std::shared_ptr<VXImage> image, std::shared_ptr<VXImage>) {
            // Has to be the first test, since the next one already reads members of the
            // controller.
            if (alive.expired()) return;
            // Made for a layer stack (or a crop, or an active layer) that has
            // been replaced since: its picture belongs to no item any more.
            if (generation != generation_ || madeFor.lock() != layerController_) return;
            QImage picture = image ? imageFromVXImage(*image) : QImage();
            if (picture.isNull()) {
                // Removing the marker lets a later refresh try again; left in place, it would
                // block this preset until the cache is dropped.
                cache_.erase(key);
                return;
            }
            cache_[key] = picture;
            if (callback) callback(picture);
        });
}

// The messages lie over the scroll view with a margin: in a grid of 300 by 120 they get 260 by
// 100. They are raised so the strip does not cover them.
void VXPresetCollectionController::layoutViews() {
    scroll_->setGeometry(rect());
    const QRect info = rect().adjusted(20, 10, -20, -10);
    for (QLabel* l : {noPresets_, noFavorites_, noCustom_}) {
        l->setGeometry(info);
        l->raise();
    }
}

void VXPresetCollectionController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

}  // namespace vx::ui
