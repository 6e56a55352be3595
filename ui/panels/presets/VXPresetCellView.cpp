/*
 * Draws and drives one row of the presets outline and keeps its controls in step with the shared
 * layer coordinator. setPreset() fills the fields and ends in validateState(), which derives the
 * state from the active preset and the pointer; setState() then picks colours, picture and visible
 * controls and lays the row out. User changes go out to the preset, the coordinator or the active
 * layer, and notifications bring outside changes back in. Title editing is run by the base class,
 * and syncEditingState() maps it onto the row's state. The raw flag and the manager have to be set
 * before setPreset(), which reads both.
 */
#include "ui/panels/presets/VXPresetCellView.h"

#include "platform/BuildVariant.h"

#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/presets/VXPresetStar.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace vx::ui {

namespace {

// The name colour of a row at rest. The desktop has no "light highlight"
// control colour, so the row uses a fixed light grey that reads on its
// dark background.
const QColor kRestingNameColor(220, 220, 220);
// Shared by the highlighted name, the frame of the active row and the selected title of the adjust
// button.
const QColor kHighlightNameColor(255, 208, 98);
const QColor kActiveBackground(83, 80, 60);
const QColor kBackground(56, 56, 56);
const QColor kDescriptionColor(175, 175, 175);

// Makes a line edit look like a plain label: no frame, no background, no focus. setPreset() later
// lifts the read-only flag and the focus policy for descriptions that may be edited.
void styleField(QLineEdit* field, const QColor& color, int pointSize) {
    field->setFrame(false);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->setStyleSheet("background: transparent;");
    QFont font = field->font();
    font.setPointSizeF(pointSize);
    field->setFont(font);
    QPalette p = field->palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(p);
}

}  // namespace

VXPresetCellView::VXPresetCellView(QWidget* parent) : VXCellView(parent) {
    resize(260, int(kCellHeight));
    name_ = new QLineEdit(this);
    styleField(name_, kRestingNameColor, 12);
    setTextField(name_);
    // Clicks on the name fall through to the row, so they can select it like clicks on its
    // background.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);

    description_ = new QLineEdit(this);
    styleField(description_, kDescriptionColor, 10);
    connect(description_, &QLineEdit::editingFinished, this, [this] { descriptionDidEndEditing(); });

    star_ = new VXButton(this);
    star_->setBehavior(VXAbstractButton::Toggle);
    star_->setTarget(this);
    star_->setAction(VXSelector<VXAbstractButton>::of(&VXPresetCellView::starButtonPressed));
    star_->resize(18, 18);

    slider_ = new VXSlider(this);
    slider_->setLabel("Amount");
    slider_->maximizeSliderRange();
    slider_->setTarget(VXAction<VXSlider>::to(this, &VXPresetCellView::sliderChanged));

    adjust_ = new VXButton(this);
    adjust_->setTitle(vx::localized("Adjust"));
    adjust_->setFontColor(QColor(220, 220, 220));
    adjust_->setSelectedFontColor(kHighlightNameColor);
    adjust_->resize(48, 16);

    auto& center = vx::NotificationCenter::defaultCenter();
    presetObserver_ = vx::ObserverToken(
        center.addObserver(VXActivePresetDidChangeNotification, nullptr, [this](const vx::Notification&) {
            // Only the rows whose state the change moves are made again.
            if (wantedState() != state_) validateState();
        }));
    // Another active layer brings its own opacity, which the active row's slider has to take over.
    layerObserver_ = vx::ObserverToken(
        center.addObserver(VXActiveLayerDidChangeNotification, nullptr, [this](const vx::Notification&) { validateSlider(); }));
    opacityObserver_ = vx::ObserverToken(center.addObserver(kVXLayerDidChangeOpacityNotification, nullptr,
                                                            [this](const vx::Notification&) { validateSlider(); }));
    setMouseTracking(true);
    // Has to come last: setState() touches the fields, star, slider and button made above. With no
    // preset yet it leaves the picture empty.
    setState(kNormal);
}

VXPresetCellView::~VXPresetCellView() = default;

std::unique_ptr<VXPresetCellView> VXPresetCellView::makeCell() { return std::make_unique<VXPresetCellView>(); }

// Null when the row has no item or the item is not a VXPreset; the callers below test for that.
std::shared_ptr<VXPreset> VXPresetCellView::preset() const { return std::dynamic_pointer_cast<VXPreset>(item()); }

// A null preset replaces the item but leaves the controls as they were. For any other, the
// read-only flag is set before showDescription(), which shortens read-only text alone, and the
// star is pushed before validateState(), which keeps a favourite's star visible.
void VXPresetCellView::setPreset(const std::shared_ptr<VXPreset>& preset) {
    setItem(preset);
    if (!preset) return;
    VXPresetManager& manager = manager_ ? *manager_ : VXPresetManager::sharedManager();
    name_->setText(QString::fromStdString(preset->name()));
    const bool editable = manager.isItemEditable(*preset);
    description_->setReadOnly(!editable);
    description_->setFocusPolicy(editable ? Qt::ClickFocus : Qt::NoFocus);
    fullDescription_ = QString::fromStdString(preset->presetDescription().value_or(std::string()));
    showDescription();
    star_->setPushed(preset->favorite());
    updateStarPictogram();
    slider_->setMinValue(0);
    slider_->setMaxValue(100);
    slider_->setDefaultValue(100);
    slider_->setValue(preset->amount());
    // The raw flag is read here, so a later setIsRaw() shows up after the next setPreset().
    labelName_ = isRaw_ ? "preset_raw_label" : "preset_tevo_label";
    label_ = SkinProvider::shared()->image(labelName_.toStdString());
    validateState();
}

// Compares identity first, then each shown value. The description is checked against
// fullDescription_ because the field may hold a shortened text.
bool VXPresetCellView::showsPresetAsItIs(const VXPreset& p) const {
    return item().get() == static_cast<const vx::Observable*>(&p) &&
           name_->text() == QString::fromStdString(p.name()) &&
           fullDescription_ == QString::fromStdString(p.presetDescription().value_or(std::string())) &&
           star_->pushed() == p.favorite() && slider_->value() == p.amount() &&
           labelName_ == (isRaw_ ? "preset_raw_label" : "preset_tevo_label");
}

void VXPresetCellView::setAdjustSwitchAction(VXSelector<VXCellView> action, QObject* target) {
    adjust_->setTarget(this);
    // The weak pointer turns null when the target is destroyed, so the stored action cannot hold a
    // dangling address.
    QPointer<QObject> weak(target);
    // The button sends itself; the panel's action takes the row.
    adjust_->setMouseOverCallback(nullptr);
    adjustAction_ = [weak, action, this] { action.perform(weak.data(), this); };
    adjust_->setAction(VXSelector<VXAbstractButton>::of(&VXPresetCellView::adjustPressed));
}

void VXPresetCellView::adjustPressed(VXAbstractButton*) {
    if (adjustAction_) adjustAction_();
}

// Asks for the cursor's position now instead of relying on enter and leave events. The exact
// corner (0, 0) counts as outside.
bool VXPresetCellView::pointerInside() const {
    const QPoint p = mapFromGlobal(QCursor::pos());
    return p != QPoint(0, 0) && rect().contains(p);
}

// The active preset wins over the pointer, and a hidden row is never in the pointer-over state.
// Editing is not reported here; syncEditingState() sets it.
std::uint8_t VXPresetCellView::wantedState() const {
    auto p = preset();
    if (p && VXLayerCoordinator::activePreset() == p) return kActive;
    // Asked in that order: where the pointer is takes a round trip to the display.
    return isVisible() && pointerInside() ? kMouseOver : kNormal;
}

void VXPresetCellView::validateState() { setState(wantedState()); }

void VXPresetCellView::setState(std::uint8_t state) {
    // Setting the same state again must not overwrite the remembered one, or the way back from
    // editing would be lost. Going 0, 2, 3 leaves previousState_ at 2, so the end of editing
    // returns to the active state.
    if (state_ != previousState_ && state != state_) previousState_ = state_;
    state_ = state;
    switch (state) {
    case kNormal: nameColor_ = kRestingNameColor; break;
    case kMouseOver:
    case kActive: nameColor_ = kHighlightNameColor; break;
    case kEditing:
        // In the extension the title being edited is white.
        if constexpr (vx::kExtensionBuild) nameColor_ = Qt::white;
        else nameColor_ = Qt::black;
        break;
    default: nameColor_ = Qt::black; break;
    }
    QPalette p = name_->palette();
    p.setColor(QPalette::Text, nameColor_);
    name_->setPalette(p);

    auto pr = preset();
    std::optional<std::string> picture;
    if (pr) picture = (manager_ ? *manager_ : VXPresetManager::sharedManager()).presetBackgroundImage(*pr);
    // The active row uses a second picture whose name ends in "_on": "x" becomes "x_on". Without a
    // picture name the row shows its plain background.
    pictureName_ = picture ? QString::fromStdString(*picture) + (state == kActive ? "_on" : "") : QString();
    picture_ = pictureName_.isEmpty() ? QImage() : SkinProvider::shared()->image(pictureName_.toStdString());
    background_ = state == kActive ? kActiveBackground : kBackground;
    // A favourite keeps its star at rest; on other rows it appears with the pointer, activation or
    // editing.
    star_->setVisible(state != kNormal || star_->pushed());
    labelShown_ = state == kActive && picture.has_value();
    const bool active = state == kActive;
    slider_->setVisible(active);
    adjust_->setVisible(active);
    layoutSubviews();
    update();
}

// isHidden() reads the widget's own flag, so the answer holds even while the row or its window is
// not on screen.
bool VXPresetCellView::isStarShown() const { return !star_->isHidden(); }
bool VXPresetCellView::isSliderShown() const { return !slider_->isHidden() && !adjust_->isHidden(); }

// Toggles the preset: choosing the active one again deactivates it. The row's state changes before
// the coordinator is told, so a row just made active already matches wantedState() when the
// notification handler compares them.
void VXPresetCellView::activate() {
    auto p = preset();
    if (!p) return;
    setState(state_ == kActive ? kMouseOver : kActive);
    VXLayerCoordinator::activatePreset(VXLayerCoordinator::activePreset() == p ? nullptr : p);
    if (auto layer = VXLayerCoordinator::activeLayer()) layer->setOpacity(float(p->amount()));
}

// Dragging the slider also makes the preset active. The amount is stored before the layer's
// opacity is set, so the preset and the layer carry the same value when opacity observers run.
void VXPresetCellView::sliderChanged(VXSlider* slider) {
    auto p = preset();
    if (!p) return;
    VXLayerCoordinator::activatePreset(p);
    p->setAmount(slider->value());
    // One undo step per drag: the first change of a gesture registers it, the
    // ones that continue the same drag do not.
    const bool continuing = slider->state() == VXSliderGestureState::ChangeContinues;
    if (auto layer = VXLayerCoordinator::activeLayer()) layer->setOpacity(float(slider->value()), !continuing);
}

// Copies the layer's opacity back into the preset and the slider, for the active preset's row
// alone. Both use the same 0 to 100 scale: an opacity of 40 becomes an amount of 40. Without an
// active layer the last amount stays.
void VXPresetCellView::validateSlider() {
    auto p = preset();
    if (!p || VXLayerCoordinator::activePreset() != p) return;
    auto layer = VXLayerCoordinator::activeLayer();
    if (!layer) return;
    p->setAmount(layer->opacity());
    slider_->setValue(layer->opacity());
}

void VXPresetCellView::starButtonPressed(VXAbstractButton* button) {
    if (auto p = preset()) p->setFavorite(button->pushed());
    updateStarPictogram();
}

// The image is made for the current pixel ratio, so the 16-point star is redrawn from the pushed
// state whenever that state is set.
void VXPresetCellView::updateStarPictogram() {
    star_->setPictogram(VXPresetStar::image(star_->pushed(), 16, devicePixelRatioF()));
}

void VXPresetCellView::setEditing(bool editing) {
    // Compares with the row's state, not the base class's flag, so a repeated call does nothing.
    if (editing == (state_ == kEditing)) return;
    VXCellView::setEditing(editing);
    // Ending the edit may already have been seen through the field's focus loss.
    syncEditingState();
}

void VXPresetCellView::rename() {
    VXCellView::rename();
    syncEditingState();
}

// Safe to call after every event, since it acts just when the base class's editing flag and the
// row's state disagree.
void VXPresetCellView::syncEditingState() {
    // The base class ends renaming from its own key and focus handling.
    if (isEditing() && state_ != kEditing) {
        setState(kEditing);
        layoutSubviews();
    } else if (!isEditing() && state_ == kEditing) {
        // An active row goes back to active. Otherwise the pointer may have moved during the edit,
        // so its present place decides between pointer-over and normal.
        setState(previousState_ == kEditing ? std::uint8_t(kNormal) : previousState_);
        if (state_ != kActive) setState(pointerInside() ? kMouseOver : kNormal);
        layoutSubviews();
    }
}

bool VXPresetCellView::eventFilter(QObject* watched, QEvent* event) {
    // The base class goes first, because its handling may start or end the edit that
    // syncEditingState() then picks up.
    const bool handled = VXCellView::eventFilter(watched, event);
    syncEditingState();
    return handled;
}

void VXPresetCellView::descriptionDidEndEditing() {
    auto p = preset();
    if (!p || description_->isReadOnly()) return;
    const std::string text = description_->text().toStdString();
    fullDescription_ = description_->text();
    showDescription();
    // A missing description and an empty one count as equal, so leaving an empty field untouched
    // writes nothing. The same test stops a second editingFinished, sent on focus loss after
    // Return, from writing the same text again.
    if (p->presetDescription().value_or(std::string()) == text) return;
    // Clearing the field removes the description instead of storing an empty string.
    p->setPresetDescription(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

QString VXPresetCellView::wordElidedText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // The longest run of whole words that fits with the ellipsis.
    QString best;
    // With "Warm evening light" the candidates are "Warm" and "Warm evening". If the second is too
    // wide with its ellipsis, the result is "Warm…". A text with no space, or one that starts with
    // a space, skips the loop and is cut by character below.
    for (qsizetype at = text.indexOf(' '); at > 0; at = text.indexOf(' ', at + 1)) {
        const QString words = text.left(at).trimmed();
        if (metrics.horizontalAdvance(words + ellipsis) > width) break;
        best = words;
    }
    if (!best.isEmpty()) return best + ellipsis;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void VXPresetCellView::showDescription() {
    // The room the field leaves for its text: its frame and inner margins aside.
    const int room = std::max(0, description_->contentsRect().width() - 6);
    const bool fits = description_->fontMetrics().horizontalAdvance(fullDescription_) <= room;
    description_->setToolTip(fits ? QString() : fullDescription_);
    // An editable description is typed in whole.
    const QString shown = description_->isReadOnly() ? wordElidedText(fullDescription_, description_->fontMetrics(), room)
                                                     : fullDescription_;
    // While the field has the focus its text and cursor belong to the user, so neither is touched.
    if (description_->text() != shown && !description_->hasFocus()) description_->setText(shown);
    if (!description_->hasFocus()) description_->setCursorPosition(0);  // a long description shows its beginning
}

void VXPresetCellView::setShadowVisible(bool visible) { shadowShown_ = visible; update(); }

QColor VXPresetCellView::textColor() const { return isEditing() ? QColor(Qt::black) : kDescriptionColor; }

void VXPresetCellView::setMenu(QMenu* menu) {
    // The row owns its menu. The old one is deleted later, as it may still be handling the click
    // that led here.
    if (menu_ && menu_ != menu) menu_->deleteLater();
    menu_ = menu;
    // The window flags are passed on because setParent() without them would reset them and turn
    // the popup into an embedded child.
    if (menu) menu->setParent(this, menu->windowFlags());
}

void VXPresetCellView::contextMenuEvent(QContextMenuEvent* event) {
    // During a title edit the base class answers, so the preset menu does not cover the edit.
    if (isEditing() || !menu_) {
        VXCellView::contextMenuEvent(event);
        return;
    }
    event->accept();
    menu_->popup(event->globalPos());
}

void VXPresetCellView::mouseEntered() {
    // Only a row at rest reacts, so the pointer cannot push an active or edited row out of its
    // state. mouseExited() mirrors this.
    if (state_ == kNormal) setState(kMouseOver);
}
void VXPresetCellView::mouseExited() {
    if (state_ == kMouseOver) setState(kNormal);
}
void VXPresetCellView::enterEvent(QEnterEvent* event) {
    VXCellView::enterEvent(event);
    mouseEntered();
}
void VXPresetCellView::leaveEvent(QEvent* event) {
    VXCellView::leaveEvent(event);
    mouseExited();
}

// For a width of 260, right is 252: the star sits at x = 234, the name is 212 wide, the adjust
// button starts at 204 and the slider runs from 10 to 198. The minimum widths keep narrow rows
// from giving negative sizes.
void VXPresetCellView::layoutSubviews() {
    const int w = width();
    const int right = w - 8;
    star_->move(right - star_->width(), 8);
    // While the title is edited the field reaches to 8 points before the star.
    const int nameRight = right - star_->width() - 8;
    name_->setGeometry(14, 6, std::max(20, nameRight - 14), 20);
    description_->setGeometry(14, 26, std::max(20, right - 14), 18);
    // The description's room has just changed, so its shortening and tooltip are worked out again.
    showDescription();
    // The button and slider reach below the 60-point row; they fit when the row has its expanded
    // height of 85.
    adjust_->move(right - adjust_->width(), 60);
    slider_->setGeometry(10, 56, std::max(40, right - adjust_->width() - 16), 24);
}

// The order is the stacking: fill, picture, active frame, corner label, top line, glow.
void VXPresetCellView::drawRect(QPainter& painter) {
    const QRectF bounds(0, 0, width(), height());
    painter.fillRect(bounds, background_);
    if (!picture_.isNull()) painter.drawImage(bounds, picture_);
    if (state_ == kActive) {
        painter.setPen(QPen(kHighlightNameColor, 1));
        // The half-point inset centres the 1-point pen inside the row, so no side of the frame is
        // clipped.
        painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (labelShown_ && !label_.isNull()) {
        // The size in points, not pixels: an 80 by 40 image at ratio 2 takes 40 by 20 in the
        // bottom right corner.
        const QSizeF size = label_.deviceIndependentSize();
        painter.drawImage(QRectF(width() - size.width(), height() - size.height(), size.width(), size.height()), label_);
    }
    // The 1-point black line along the top, from x = 9 to the right edge.
    painter.fillRect(QRectF(9, 0, width() - 9, 1), Qt::black);
    if (shadowShown_) {
        const QImage glow = SkinProvider::shared()->image("cell_glow_shadow");
        if (!glow.isNull()) painter.drawImage(QRectF(8, 0, width() - 8, glow.deviceIndependentSize().height()), glow);
    }
}

}  // namespace vx::ui
