/*
 * Turns a parameter's list into a row of buttons and keeps the list, the effect's parameters and
 * the pushed look in step. The row is made in rebuild, which setItem and the list observer both
 * lead to. A click writes the swatch's values into the effect; the parameter observers then run
 * selectCorrespondingPreset, which sets "selected", and that reaches the button through the main
 * queue. awakeFromNib has to run before the first parameter is set, because frames and images use
 * the geometry it fills in.
 */
#include "ui/panels/cells/VXColorFilterPresetsCell.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXEffect.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/DispatchQueue.h"
#include "ui/panels/cells/VXSwatchButton.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace vx::ui {

std::unique_ptr<VXColorFilterPresetsCell> VXColorFilterPresetsCell::makeCell() {
    auto cell = std::make_unique<VXColorFilterPresetsCell>();
    cell->awakeFromNib();
    return cell;
}

VXColorFilterPresetsCell::VXColorFilterPresetsCell(QWidget* parent)
    : VXCellView(parent), enabledState_(std::make_shared<VXEnabledStateController>()) {
    resize(kCellWidth, kCellHeight);
}

// Observers and bindings go first: their callbacks use this cell, and the bindings also hold plain
// button pointers, which the widget base deletes after this body.
VXColorFilterPresetsCell::~VXColorFilterPresetsCell() {
    unsubscribeItems();
    stopKVOOfItem();
    buttonBindings_.clear();
    ownEnabledToken_.reset();
}

// Kept out of the constructor because it is virtual: a subclass's version can run only on a
// complete object, and it may replace the geometry set here.
void VXColorFilterPresetsCell::awakeFromNib() {
    geometry_ = {31, 24, 35, 0, 8};
    enabledState_->setContent(enabled());
    ownEnabledToken_ = observe(kEnabledKey, [this](std::string_view) { enabledState_->setContent(enabled()); });
}

std::shared_ptr<VXCustomCellParameter> VXColorFilterPresetsCell::parameter() const {
    return std::dynamic_pointer_cast<VXCustomCellParameter>(item());
}

// Model y counts from the bottom edge, hence the subtraction. With this class's geometry and a
// height of 28, button 2 starts at x = (31 + 8) * 2 + 35 = 113 and y = 28 - 0 - 24 = 4.
QRectF VXColorFilterPresetsCell::buttonFrameAtIndex(std::size_t i) const {
    const ButtonGeometry& g = geometry_;
    return QRectF((g.width + g.distance) * double(i) + g.leftMargin, height() - g.topMargin - g.height, g.width,
                  g.height);
}

// An item that is not a custom-cell parameter counts as null and empties the row.
void VXColorFilterPresetsCell::setItem(std::shared_ptr<vx::Observable> item) {
    auto next = std::dynamic_pointer_cast<VXCustomCellParameter>(item);
    auto current = parameter();
    // The same list again changes nothing (no rebuild, no new observers).
    if (next == current && (!next || next->values() == shownValues_)) return;
    rebuild(next);
}

// Old observers go before the buttons and swatches they serve. startKVOOfItem comes after the
// swatches are made because it takes the effect from them.
void VXColorFilterPresetsCell::rebuild(const std::shared_ptr<VXCustomCellParameter>& next) {
    unsubscribeItems();
    stopKVOOfItem();
    VXCellView::setItem(next);
    removeButtons();
    shownValues_.clear();
    if (!next) return;
    shownValues_ = next->values();
    auto effect = effectHoldingParameter(next);
    // Elements that give no swatch are skipped, so a button's tag is an index into presets_, not
    // into the list: if the second of three elements is skipped, tags 0 and 1 remain.
    for (const auto& element : shownValues_)
        if (auto swatch = VXColorFilterPreset::presetWithArchivedValue(element)) {
            swatch->setEffect(effect);
            presets_.push_back(std::move(swatch));
        }
    startKVOOfItem(next);
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const auto& swatch = presets_[i];
        auto* button = new VXSwatchButton(this);
        button->setImages(imageForPreset(*swatch, false), imageForPreset(*swatch, true));
        button->setProperty("tag", qint64(i));
        button->setBehavior(VXAbstractButton::Momentary);
        button->setAction(VXSelector<VXAbstractButton>::of(&VXColorFilterPresetsCell::presetClick));
        button->setTarget(this);
        button->setModelFrame(buttonFrameAtIndex(i));
        button->setPushed(swatch->selected());
        button->show();
        buttons_.push_back(button);
        // The pushed look follows "selected" one main-queue turn later, so a
        // change observed off the main thread is shown on it.
        QPointer<VXSwatchButton> weakButton(button);
        std::weak_ptr<VXColorFilterPreset> weakSwatch = swatch;
        selectedTokens_.push_back(swatch->observe(VXColorFilterPreset::kSelectedKey, [weakButton, weakSwatch](std::string_view) {
            // A rebuild may delete the button and swatch before this block runs, hence the weak
            // references. The state is read inside the block, so after several changes in one turn
            // the button shows the last.
            vx::DispatchQueue::main()->async([weakButton, weakSwatch] {
                auto s = weakSwatch.lock();
                if (s && weakButton) weakButton->setPushed(s->selected());
            });
        }));
        buttonBindings_.push_back(VXBinding::bind<VXCustomCellParameter>(
            next, VXParameter::kEnabledKey, [this, button](VXCustomCellParameter&) { updateButtonEnabled(button); }));
        buttonBindings_.push_back(VXBinding::bind<VXEnabledStateController>(
            enabledState_, VXEnabledStateController::kContentKey,
            [this, button](VXEnabledStateController&) { updateButtonEnabled(button); }));
    }
    // Comes last so that the observers above carry any correction of the stored "selected" to the
    // buttons.
    selectCorrespondingPreset();
}

void VXColorFilterPresetsCell::updateButtonEnabled(VXSwatchButton* button) {
    auto p = parameter();
    button->setButtonEnabled(p && p->enabled() && enabledState_->content());
}

void VXColorFilterPresetsCell::removeButtons() {
    buttonBindings_.clear();
    for (auto* button : buttons_) delete button;
    buttons_.clear();
    presets_.clear();
}

void VXColorFilterPresetsCell::startKVOOfItem(const std::shared_ptr<VXCustomCellParameter>& p) {
    parameterTokens_.clear();
    if (!p) return;
    // A new list under the same parameter would leave the buttons indexing the
    // old one: rebuild from it.
    std::weak_ptr<VXCustomCellParameter> weak = p;
    parameterTokens_.push_back(p->observe(VXParameter::kValueKey, [this, weak](std::string_view) {
        if (auto strong = weak.lock(); strong && strong == parameter() && strong->values() != shownValues_)
            rebuild(strong);
    }));
    // All swatches of one cell name the same effect: follow its parameters.
    std::shared_ptr<VXEffect> effect = presets_.empty() ? nullptr : presets_.back()->effect();
    if (!effect) return;
    for (const auto& other : effect->parameters())
        parameterTokens_.push_back(
            other->observe(VXParameter::kValueKey, [this](std::string_view) { selectCorrespondingPreset(); }));
}

void VXColorFilterPresetsCell::stopKVOOfItem() { parameterTokens_.clear(); }

void VXColorFilterPresetsCell::unsubscribeItems() { selectedTokens_.clear(); }

void VXColorFilterPresetsCell::presetClick(VXAbstractButton* sender) {
    if (!sender) return;
    const qint64 tag = sender->property("tag").toLongLong();
    if (tag < 0 || std::size_t(tag) >= presets_.size()) return;
    // Held: a change of the parameters may rebuild the row under the click.
    auto swatch = presets_[std::size_t(tag)];
    QPointer<VXAbstractButton> button(sender);
    if (auto effect = swatch->effect())
        for (const auto& [identifier, number] : swatch->parametersWithValues())
            if (auto p = effect->parameterWithIdentifier(identifier)) p->setUndoableValue(float(number.toDouble()));
    // Clicking a swatch that is already selected leaves "selected" as it was, so no observer would
    // set the look again. A rebuild during the loop may have deleted the button.
    if (button) button->setPushed(true);
    VXLayerCoordinator::activatePreset(nullptr);
}

void VXColorFilterPresetsCell::selectCorrespondingPreset() {
    if (!parameter()) return;
    for (const auto& swatch : presets_) {
        auto effect = swatch->effect();
        const auto& values = swatch->parametersWithValues();
        // Without the check for empty values, a swatch that sets nothing would pass the loop and
        // count as a match.
        bool matches = effect && !values.empty();
        if (matches)
            for (const auto& [identifier, number] : values) {
                auto p = effect->parameterWithIdentifier(identifier);
                // Compared as float, the form presetClick writes: 0.1 as a double does not equal
                // 0.1 as a float. A parameter the effect lacks also rules out a match.
                if (!p || p->value() != float(number.toDouble())) {
                    matches = false;
                    break;
                }
            }
        swatch->setSelected(matches);
    }
}

// Compares pointers, not identifiers, so a like parameter in another effect does not count.
// rebuild asks once, and its swatches keep that answer until the next rebuild.
std::shared_ptr<VXEffect> VXColorFilterPresetsCell::effectHoldingParameter(const std::shared_ptr<VXParameter>& p) {
    auto layer = VXLayerCoordinator::activeLayer();
    if (!layer || !p) return nullptr;
    for (const auto& group : layer->groups())
        for (const auto& effect : group->effects()) {
            const auto& list = effect->parameters();
            if (std::find(list.begin(), list.end(), p) != list.end()) return effect;
        }
    return nullptr;
}

// From the outside in: a two-pixel border, coloured when pushed and otherwise transparent, a
// one-pixel black frame, then the face. At 31 by 24 the black rectangle is 27 by 20 and the face
// 25 by 18.
QImage VXColorFilterPresetsCell::imageForPreset(const VXColorFilterPreset& preset, bool pushed) const {
    const int w = int(geometry_.width), h = int(geometry_.height);
    if (w <= 0 || h <= 0) return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (pushed) painter.fillRect(QRect(0, 0, w, h), QColor(251, 206, 106));
    painter.fillRect(QRect(2, 2, w - 4, h - 4), Qt::black);
    drawPresetFace(painter, preset);
    return image;
}

void VXColorFilterPresetsCell::drawPresetFace(QPainter& painter, const VXColorFilterPreset& preset) const {
    const int w = int(geometry_.width), h = int(geometry_.height);
    painter.fillRect(QRect(3, 3, w - 6, h - 6), preset.color());
    // One-point lines lie on the pixel row above their level (y up): a shade
    // along the bottom edge (level 3), a light along the top (level h - 4).
    painter.fillRect(QRect(3, h - 4, w - 6, 1), QColor(0, 0, 0, qRound(0.36 * 255)));
    // At height 24 the face covers rows 3 to 20 from the top: level 3 falls on row 24 - 4 = 20,
    // level 20 on row 3.
    painter.fillRect(QRect(3, 3, w - 6, 1), QColor(255, 255, 255, qRound(0.36 * 255)));
}

}  // namespace vx::ui
