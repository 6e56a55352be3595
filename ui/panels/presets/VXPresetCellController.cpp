/*
 * Draws one preset as a fixed-size tile with a thumbnail, title, favourite star and amount slider,
 * and runs the preset's context-menu commands. refresh() copies the preset's state into the
 * widgets. A slider move goes the other way: it activates the preset, stores the amount in it and
 * writes the same value as the active layer's opacity. Layer notifications come back through
 * validateSlider(), which ignores them unless this preset is the active one. Callbacks that may
 * run late hold a weak_ptr to alive_ and leave the cell alone once it has expired.
 */
#include "ui/panels/presets/VXPresetCellController.h"

#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/BuildVariant.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/presets/VXPresetCommands.h"
#include "ui/panels/presets/VXPresetStar.h"
#include "ui/toolkit/VXColors.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTimer>

namespace vx::ui {

namespace {

// One panel shared by all cells; as a function-local static it is built on first use. While it
// tests false, rename() falls back to QInputDialog.
VXPresetCellController::NamePanel& namePanel() {
    static VXPresetCellController::NamePanel panel;
    return panel;
}

const int kFrame = 2;
const QRect kThumbRect((VXPresetCellController::kItemWidth - VXPresetCellController::kThumbnailWidth) / 2, 4,
                       VXPresetCellController::kThumbnailWidth, VXPresetCellController::kThumbnailHeight);

}  // namespace

void VXPresetCellController::setNamePanel(NamePanel panel) { namePanel() = std::move(panel); }

// A null manager selects the shared one. The pointer is kept and used later, so a manager passed
// in must outlive the cell.
VXPresetCellController::VXPresetCellController(std::shared_ptr<VXPreset> preset, VXPresetManager* manager,
                                               QWidget* parent)
    : QWidget(parent), preset_(std::move(preset)), manager_(manager ? manager : &VXPresetManager::sharedManager()) {
    setFixedSize(kItemWidth, kItemHeight);
    setMouseTracking(true);
    name_ = new QLabel(this);
    name_->setAlignment(Qt::AlignCenter);
    // QRect::bottom() is the last pixel row inside the rect, so + 6 leaves five free rows between
    // thumbnail and title.
    name_->setGeometry(4, kThumbRect.bottom() + 6, kItemWidth - 8, 18);
    name_->setStyleSheet("color: rgb(200, 200, 200); background: transparent;");
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = name_->font();
    f.setPointSizeF(10);
    name_->setFont(f);

    star_ = new VXButton(this);
    star_->setBehavior(VXAbstractButton::Toggle);
    star_->setTarget(this);
    star_->setAction(VXSelector<VXAbstractButton>::of(&VXPresetCellController::toggleFavorite));
    star_->setGeometry(kThumbRect.right() - 18, kThumbRect.top() + 3, 16, 16);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 100);
    slider_->setGeometry(kThumbRect.left() + 6, kThumbRect.bottom() - 20, kThumbRect.width() - 12, 16);
    // Clearing the flag on press makes the first change of each new drag count as a fresh undo
    // step.
    connect(slider_, &QSlider::sliderPressed, this, [this] { sliderDragging_ = false; });
    connect(slider_, &QSlider::sliderReleased, this, [this] { sliderDragging_ = false; });
    connect(slider_, &QSlider::valueChanged, this, [this](int) {
        if (!slider_->signalsBlocked()) amountSliderDidChangeValue();
    });

    // Both notifications lead to the same check, since a change of opacity and a change of active
    // layer can each make the shown amount stale.
    auto& center = vx::NotificationCenter::defaultCenter();
    opacityObserver_ = vx::ObserverToken(center.addObserver(kVXLayerDidChangeOpacityNotification, nullptr,
                                                            [this](const vx::Notification&) { validateSlider(); }));
    layerObserver_ = vx::ObserverToken(center.addObserver(VXActiveLayerDidChangeNotification, nullptr,
                                                          [this](const vx::Notification&) { validateSlider(); }));

    // Loading.
    if (preset_) {
        thumbnail_ = QImage();
        thumbnailAlpha_ = 0;
        updateSelection();
        refresh();
        // Signals stay blocked because a change here would otherwise reach
        // amountSliderDidChangeValue() and activate the preset merely because its cell was
        // created.
        slider_->blockSignals(true);
        slider_->setValue(100);
        slider_->blockSignals(false);
        prepareContextMenu();
        slider_->hide();
    }
}

// Late callbacks test whether alive_ has expired, not the value it holds, so no second shared_ptr
// to it may outlive the cell.
VXPresetCellController::~VXPresetCellController() { *alive_ = false; }

QSize VXPresetCellController::previewSizeForScale(double scale) {
    // Fractions are cut off, not rounded: a side of 75 at scale 1.5 gives 112.
    return QSize(int(kThumbnailWidth * scale), int(kThumbnailHeight * scale));
}

QSize VXPresetCellController::previewSize() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return previewSizeForScale(screen ? screen->devicePixelRatio() : 1.0);
}

void VXPresetCellController::refresh() {
    if (!preset_) return;
    name_->setText(QString::fromStdString(preset_->name()));
    // The button must take the favourite state first, because updateStar() picks its image from
    // the button and not from the preset.
    star_->setPushed(preset_->favorite());
    updateStar();
    slider_->blockSignals(true);
    slider_->setValue(int(std::lround(preset_->amount())));
    slider_->blockSignals(false);
    if (delegate_ && delegate_->canGeneratePreviewForCell(this)) {
        std::weak_ptr<bool> alive = alive_;
        // The old thumbnail stays on show until the new image arrives, which may be after the cell
        // is gone.
        delegate_->generatePreviewForCell(this, [this, alive](const QImage& image) {
            if (alive.expired()) return;
            thumbnail_ = image;
            thumbnailAlpha_ = 1.0;
            update();
        });
    }
}

void VXPresetCellController::clearThumbnail() {
    thumbnail_ = QImage();
    thumbnailAlpha_ = 0;
    update();
}

void VXPresetCellController::setSelected(bool selected) {
    selected_ = selected;
    updateSelection();
}

QColor VXPresetCellController::selectionColor() const {
    return selected_ ? VXColors::VXOrangeColor() : VXColors::VXDarkGrayColor();
}

void VXPresetCellController::updateSelection() {
    slider_->setVisible(selected_);
    update();
}

// isHidden() reports the slider's own state, so the answer also holds while the window itself is
// not on screen.
bool VXPresetCellController::isSliderShown() const { return !slider_->isHidden(); }

void VXPresetCellController::mouseEntered() {
    setCursor(Qt::ArrowCursor);
    if (selected_) slider_->show();
}

// Hides the slider even on a selected cell; mouseEntered() brings it back. Moving onto the slider
// or star does not count as leaving, because they are child widgets.
void VXPresetCellController::mouseExited() { slider_->hide(); }

void VXPresetCellController::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void VXPresetCellController::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseExited();
}

void VXPresetCellController::toggleFavorite(VXAbstractButton* button) {
    if (preset_) preset_->setFavorite(button->pushed());
    updateStar();
}

void VXPresetCellController::updateStar() {
    star_->setPictogram(VXPresetStar::image(star_->pushed(), 16, devicePixelRatioF()));
}

void VXPresetCellController::amountSliderDidChangeValue() {
    if (!preset_) return;
    VXLayerCoordinator::activatePreset(preset_);
    preset_->setAmount(slider_->value());
    // One undo step per drag: the first change of a press registers it, the
    // changes that continue the same drag do not.
    const bool continuing = slider_->isSliderDown() && sliderDragging_;
    // In a drag through 40, 41 and 42, only 40 registers undo. Changes made without holding the
    // handle, such as by keyboard, register one step each.
    if (slider_->isSliderDown()) sliderDragging_ = true;
    if (auto layer = VXLayerCoordinator::activeLayer()) layer->setOpacity(float(slider_->value()), !continuing);
}

void VXPresetCellController::validateSlider() {
    if (!preset_ || VXLayerCoordinator::activePreset() != preset_) return;
    auto layer = VXLayerCoordinator::activeLayer();
    if (!layer) return;
    // Without the block, showing the layer's opacity would be taken for a user's move and written
    // back as a new opacity with its own undo step.
    slider_->blockSignals(true);
    slider_->setValue(int(std::lround(layer->opacity())));
    slider_->blockSignals(false);
    // The preset keeps the exact opacity while the slider shows it rounded: 49.6 is stored as 49.6
    // and shown as 50.
    preset_->setAmount(layer->opacity());
}

void VXPresetCellController::prepareContextMenu() {
    // Without an editable preset menu_ stays null, and contextMenuEvent() hands the event to
    // QWidget. Editability is checked only here, when the cell is built.
    if (!preset_ || !manager_->isItemEditable(*preset_)) return;
    menu_ = new QMenu(this);
    const QStringList& titles = VXPresetCommands::menuTitles();
    for (int command = 0; command < titles.size(); ++command) {
        // The extension offers no export; the other commands keep their titles.
        if constexpr (vx::kExtensionBuild) {
            // The list position is compared with the command constant, so the order of
            // menuTitles() must agree with kExport.
            if (command == VXPresetCommands::kExport) continue;
        }
        const QString title = titles[command];
        QAction* a = menu_->addAction(title);
        // The action carries its title, which itemSelected() maps back to a command, so skipping
        // an entry does not shift the others.
        connect(a, &QAction::triggered, this, [this, title] { itemSelected(title); });
    }
}

void VXPresetCellController::contextMenuEvent(QContextMenuEvent* event) {
    if (!menu_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    menu_->popup(event->globalPos());
}

void VXPresetCellController::itemSelected(const QString& title) {
    if (!preset_) return;
    switch (VXPresetCommands::commandForTitle(title)) {
    case VXPresetCommands::kShowInFinder: VXPresetCommands::revealInFileManager(preset_->path()); break;
    case VXPresetCommands::kDelete:
        if (VXPresetCommands::confirmDeletion(*preset_)) VXPresetCommands::removePreset(*manager_, preset_);
        break;
    case VXPresetCommands::kRename: rename(); break;
    case VXPresetCommands::kExport: VXPresetCommands::exportPreset(*preset_); break;
    case VXPresetCommands::kUpdate: {
        std::weak_ptr<bool> alive = alive_;
        VXPresetCommands::updateWithCurrentSettings(preset_, kErrorDomain, [this, alive](bool saved) {
            if (saved && !alive.expired()) refresh();
        });
        break;
    }
    default: break;
    }
}

void VXPresetCellController::rename() {
    std::weak_ptr<bool> alive = alive_;
    // Serves both the custom panel and the built-in dialog. The expiry test must come before
    // preset_ is read, as the cell may vanish while the user types. An unchanged name ends here
    // without a write, and a refused one leaves the label as it was.
    auto done = [this, alive](bool cancelled, const QString& typed) {
        if (cancelled || alive.expired() || typed.toStdString() == preset_->name()) return;
        std::string name = typed.toStdString();
        vx::Error error;
        if (!preset_->setNameError(name, &error)) {
            VXDialogService::shared().presentError(error);
            return;
        }
        name_->setText(QString::fromStdString(name));
    };
    const QString title = vx::localized("Rename preset:");
    const QString ok = vx::localized("Rename");
    const QString current = QString::fromStdString(preset_->name());
    if (namePanel()) {
        namePanel()(window(), title, current, ok, done);
        return;
    }
    bool accepted = false;
    const QString typed = QInputDialog::getText(window(), title, title, QLineEdit::Normal, current, &accepted);
    done(!accepted, typed);
}

void VXPresetCellController::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked_) clicked_();
    QWidget::mousePressEvent(event);
}

void VXPresetCellController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The thumbnail background painted next covers the middle of this fill, leaving a border of
    // kFrame pixels in the selection colour.
    p.fillRect(kThumbRect.adjusted(-kFrame, -kFrame, kFrame, kFrame), selectionColor());
    p.fillRect(kThumbRect, QColor(28, 28, 28));
    if (!thumbnail_.isNull() && thumbnailAlpha_ > 0) {
        p.setOpacity(thumbnailAlpha_);
        // Fill the thumbnail frame, cropping what overhangs.
        const QSizeF src = thumbnail_.size();
        // The larger ratio makes the image cover the frame on both axes. A 200 x 100 image in a
        // 100 x 100 frame gives max(0.5, 1) = 1, so the middle 100 x 100 is drawn, starting at x
        // 50.
        const double scale = std::max(kThumbRect.width() / src.width(), kThumbRect.height() / src.height());
        const QSizeF shown(kThumbRect.width() / scale, kThumbRect.height() / scale);
        const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                          shown.height());
        p.drawImage(QRectF(kThumbRect), thumbnail_, from);
        p.setOpacity(1);
    }
}

}  // namespace vx::ui
