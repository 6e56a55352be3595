/*
 * Shows a texture choice with its blend mode, and writes changes back to the cell's custom
 * parameter. A parameter change arrives through the "value" observer, is decoded by firstValue and
 * goes through setSelectedTexture to adjustUI, which updates the chooser, the button and the
 * pop-up. User choices go the other way: the chooser's callback and the pop-up handler set the
 * cell's texture first, then call updateValues. The chooser is made on first use and shared by
 * these paths. validateUI has the last word on what is enabled.
 */
#include "ui/panels/textures/VXDirtAndScratchesCell.h"

#include "effects/VXBlendModes.h"
#include "engine/VXCustomCellParameter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/textures/VXCellChooserPresenter.h"
#include "ui/panels/textures/VXDirtAndScratchesTypeSelectionController.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"
#include "ui/toolkit/services/VXPopoverManager.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace vx::ui {

namespace {

// Offsets follow Qt, where y grows downward: (1, -1) throws the shadow up and to the right, (1, 1)
// down and to the right. A blur of 0 leaves a hard edge.
QGraphicsDropShadowEffect* blackShadow(QObject* parent, QPointF qtOffset, double blur) {
    auto* shadow = new QGraphicsDropShadowEffect(parent);
    shadow->setColor(Qt::black);
    shadow->setOffset(qtOffset);
    shadow->setBlurRadius(blur);
    return shadow;
}

}  // namespace

VXDirtAndScratchesCell::VXDirtAndScratchesCell(QWidget* parent) : VXCellView(parent) {
    // The interface file: the thumbnail button at the left, the blend-mode
    // caption and pop-up at the right, the prompt over the button.
    resize(kWidth, kHeight);
    button_ = new VXButton(this);
    button_->setThreePartNames("button_default", "button_default_on");
    button_->setGeometry(10, 8, 100, 100);
    button_->setTextOffset(QPointF(0, -38));  // the title along the bottom edge
    button_->setTarget(this);
    button_->setAction(VXSelector<VXAbstractButton>::of(&VXDirtAndScratchesCell::onShowSelectionPanel));
    texturePreview_ = new QLabel(this);
    texturePreview_->setGeometry(10, 8, 100, 100);
    texturePreview_->hide();
    blendModeTextField_ = new QLabel(vx::localized("Blend Mode", "Blend Mode"), this);
    blendModeTextField_->setGeometry(122, 30, 128, 18);
    popupButton_ = new VXPopUpButton(this);
    popupButton_->setThreePartNames("button_default", "button_default_on");
    popupButton_->setFontSize(11);
    popupButton_->setGeometry(122, 52, 128, 22);
    auto* menu = new QMenu(popupButton_);
    for (int i = 0; i < kVXMenuBlendModeCount; ++i) {
        const std::int32_t mode = Quorral_Blend_Modes[i];
        QAction* item = menu->addAction(vx::localized(ZR_BlendName(mode)));
        // The entry carries the blend mode itself, not its row, because the handlers select and
        // read entries by mode number.
        item->setData(qint64(mode));
    }
    popupButton_->awakeWithMenu(menu);
    popupButton_->setTarget(this);
    popupButton_->setAction(VXSelector<VXAbstractButton>::of(&VXDirtAndScratchesCell::popupButtonValueChanged));
    selectTextureView_ = new QLabel(vx::localized("Choose a Texture", "Choose a Texture"), button_);
    selectTextureView_->setAlignment(Qt::AlignCenter);
    selectTextureView_->setWordWrap(true);
    selectTextureView_->setStyleSheet("color: rgb(200,200,200); background: transparent;");
    selectTextureView_->setGeometry(0, 0, button_->width(), button_->height());
    // The prompt covers the whole button, so it must let mouse events through or the button could
    // not be clicked.
    selectTextureView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

VXDirtAndScratchesCell::~VXDirtAndScratchesCell() {
    // The chooser is created without a parent, so no widget tree deletes it and the cell has to.
    delete selectionController_.data();
    valueToken_.reset();
    // This observer captures a bare this, so it must not outlive the cell.
    enabledToken_.reset();
}

void VXDirtAndScratchesCell::registerInterface(InterfaceRegistry& registry) {
    VXEngineClasses::registerCellClassName(kClassName);
    registry.registerInterface(kClassName, [](QObject*) {
        auto* cell = new VXDirtAndScratchesCell;
        cell->awakeFromNib();
        return std::vector<QObject*>{cell};
    });
}

std::shared_ptr<VXCustomCellParameter> VXDirtAndScratchesCell::parameter() const {
    return std::dynamic_pointer_cast<VXCustomCellParameter>(item());
}

// Null means there is no custom parameter, while a parameter with no values gives the empty
// texture. With several values, just the first counts.
std::shared_ptr<VXTexture> VXDirtAndScratchesCell::firstValue() const {
    auto p = parameter();
    if (!p) return nullptr;
    const vx::Array values = p->values();
    return values.empty() ? VXTexture::emptyTexture() : VXTexture::fromValue(values.front());
}

// Works with or without a parameter: firstValue is then null and the choice is left alone until
// setItem supplies one.
void VXDirtAndScratchesCell::awakeFromNib() {
    observeParameter();
    if (auto first = firstValue()) setSelectedTexture(first);
    QPalette pal = blendModeTextField_->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgbF(114 / 255.0f, 114 / 255.0f, 114 / 255.0f));
    blendModeTextField_->setPalette(pal);
    blendModeTextField_->setGraphicsEffect(blackShadow(blendModeTextField_, QPointF(1, -1), 0));
    button_->setGraphicsEffect(blackShadow(button_, QPointF(1, 1), 1));
    enabledToken_ = observe(kEnabledKey, [this](std::string_view) { validateUI(); });
}

VXDirtAndScratchesTypeSelectionController* VXDirtAndScratchesCell::selectionController() {
    if (!selectionController_) selectionController_ = new VXDirtAndScratchesTypeSelectionController;
    return selectionController_.data();
}

const QImage& VXDirtAndScratchesCell::opaqueBackgroundForLabel() {
    // Built at the first call and kept. The width is at least 1 because a zero-width QImage is
    // null, and would be made again at each call.
    if (opaqueBackground_.isNull()) {
        opaqueBackground_ = QImage(std::max(1, button_->width()), 25, QImage::Format_ARGB32_Premultiplied);
        opaqueBackground_.fill(QColor(0, 0, 0, 128));
    }
    return opaqueBackground_;
}

// Drops the old subscription before looking for a parameter, so a cell whose item is not a custom
// parameter ends up observing nothing.
void VXDirtAndScratchesCell::observeParameter() {
    valueToken_.reset();
    auto p = parameter();
    if (!p) return;
    QPointer<VXDirtAndScratchesCell> self(this);
    valueToken_ = p->observe("value", [self](std::string_view) {
        if (!self) return;
        auto first = self->firstValue();
        self->setSelectedTexture(first);
        // Needed besides adjustUI, because setSelectedTexture returns early for an equal texture
        // and would leave the pop-up untouched.
        if (first) self->popupButton_->selectItemWithTag(first->blendMode());
    });
}

void VXDirtAndScratchesCell::setItem(std::shared_ptr<vx::Observable> item) {
    if (item != this->item()) {
        // The old parameter is let go before the item changes. observeParameter has to come after
        // the base call, since it finds the parameter through item().
        valueToken_.reset();
        VXCellView::setItem(std::move(item));
        observeParameter();
        // Run here because the new parameter may be disabled while its texture equals the old one,
        // in which case setSelectedTexture below returns before adjustUI.
        validateUI();
    } else {
        VXCellView::setItem(std::move(item));
    }
    // Done for an unchanged item too, so setting the same item again picks up its current value.
    // An item without a custom parameter clears the choice.
    setSelectedTexture(firstValue());
}

void VXDirtAndScratchesCell::setSelectedTexture(std::shared_ptr<VXTexture> texture) {
    // Values are decoded afresh at every change: an equal texture is the same choice.
    if (texture == selectedTexture_ || (texture && selectedTexture_ && *texture == *selectedTexture_)) return;
    selectedTexture_ = std::move(texture);
    adjustUI();
}

void VXDirtAndScratchesCell::adjustUI() {
    auto* chooser = selectionController();
    chooser->setSelectedTexture(selectedTexture_);
    // Read back from the chooser rather than from selectedTexture_, since the chooser may keep its
    // own object with the same id.
    const std::shared_ptr<VXTexture>& shown = chooser->selectedTexture();
    const std::string id = shown && shown->textureID() ? *shown->textureID() : std::string();
    button_->setTitle(id.empty() ? QString() : VXDirtAndScratchesTypeSelectionController::titleForTextureID(id));
    if (shown) popupButton_->selectItemWithTag(shown->blendMode());
    if (!shown || shown->isEmpty()) {
        button_->setTitle(QString());
        button_->setPictogram(QImage());
        popupButton_->setButtonEnabled(false);
        selectTextureView_->show();
    } else {
        // The thumbnail is 10 points smaller than the button, so 90 for the button's width of 100.
        button_->setPictogram(shown->squareThumbnailWithSide(button_->width() - 10, false));
        popupButton_->setButtonEnabled(true);
        selectTextureView_->hide();
    }
    // Comes last because the branches above look at the texture alone; a disabled cell or
    // parameter must still turn the pop-up off.
    validateUI();
}

// The button needs the cell and its parameter both enabled. The pop-up also needs a texture that
// is not empty, as there is nothing to blend without one. The caption fades to 0.4 with the
// button's state, not the pop-up's.
void VXDirtAndScratchesCell::validateUI() {
    auto p = parameter();
    const bool active = enabled() && p && p->enabled();
    button_->setButtonEnabled(active);
    const auto& shown = selectionController()->selectedTexture();
    popupButton_->setButtonEnabled(active && shown && !shown->isEmpty());
    QPalette pal = blendModeTextField_->palette();
    QColor text = QColor::fromRgbF(114 / 255.0f, 114 / 255.0f, 114 / 255.0f);
    text.setAlphaF(active ? 1.0f : 0.4f);
    pal.setColor(QPalette::WindowText, text);
    blendModeTextField_->setPalette(pal);
}

void VXDirtAndScratchesCell::popupButtonValueChanged(VXAbstractButton*) {
    if (!selectedTexture_) return;
    const auto mode = std::int32_t(popupButton_->selectedTag());
    // A copy carries the new mode: the catalogue's texture and the values kept for undo stay as they were.
    auto changed = selectedTexture_->copy();
    changed->setBlendMode(mode);
    // Replaced before updateValues, so that a value notice caused by the update is compared with
    // the new texture and not the old one.
    selectedTexture_ = changed;
    // The chooser keeps an object of the same id, so it lets go of the old one first.
    selectionController()->setSelectedTexture(nullptr);
    selectionController()->setSelectedTexture(changed);
    if (auto p = parameter()) p->updateValues(vx::Array{changed->toValue()}, true);
}

// The popover opens after the scroll delay, and its callbacks can run later still, so each one
// checks that the cell exists. The callback is set at every opening, which ties the chooser to
// this cell's current state.
void VXDirtAndScratchesCell::onShowSelectionPanel(VXAbstractButton* sender) {
    QPointer<VXDirtAndScratchesCell> self(this);
    VXCellChooserPresenter::scrollToButtonThen(sender ? static_cast<QWidget*>(sender) : button_, [self] {
        if (!self) return;
        auto* chooser = self->selectionController();
        // The close handler releases the button's pushed look however the popover comes to call
        // it.
        VXCellChooserPresenter::showPopover(chooser, self->button_, [self] {
            if (self) self->button_->setPushed(false);
        });
        chooser->updateGroups();
        chooser->setCallback([self](const std::shared_ptr<VXTexture>& texture) {
            if (!self) return;
            // A null texture from the chooser means close without a choice: the parameter keeps
            // its value. A real texture is applied and the popover is not dismissed here, so
            // further choices can follow.
            if (!texture) {
                self->button_->setPushed(false);
                VXPopoverManager::sharedManager().dismissPopover();
                return;
            }
            VXLayerCoordinator::activatePreset(nullptr);
            self->setSelectedTexture(texture);
            self->popupButton_->selectItemWithTag(texture->blendMode());
            // The parameter is looked up at the moment of choice, so a texture picked after
            // setItem goes to the item the cell has now.
            if (auto p = self->parameter()) p->updateValues(vx::Array{texture->toValue()}, true);
        });
    });
}

}  // namespace vx::ui
