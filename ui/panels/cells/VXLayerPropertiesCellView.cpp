/*
 * Shows one layer's blend mode and source and writes menu choices back to it. A menu choice, a
 * layer notification and a change of the cell's enabled state all end in validateUI, which reads
 * the layer afresh and sets titles, label opacity and button state. The menus are built once, in
 * awakeFromNib, which may run before a layer is set, so their check marks are renewed whenever a
 * menu is about to show.
 */
#include "ui/panels/cells/VXLayerPropertiesCellView.h"

#include "effects/VXBlendModes.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/VXPanelContext.h"
#include "ui/toolkit/buttons/VXPopUpButton.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>

#include <cmath>

namespace vx::ui {

namespace {

// The frame is in widget coordinates (y down), unlike the one makePopUp takes. The label owns the
// shadow effect and deletes it.
QLabel* makeLabel(QWidget* parent, const QString& text, const QRectF& frame) {
    auto* label = new QLabel(text, parent);
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setColor(Qt::black);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    label->setGraphicsEffect(shadow);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(frame.toRect());
    return label;
}

VXPopUpButton* makePopUp(QWidget* parent, const QRectF& modelFrame) {
    auto* button = new VXPopUpButton(parent);
    button->setThreePartNames("button_default", "button_default_on");
    button->setFontSize(11);
    button->setModelFrame(modelFrame);
    return button;
}

// Stored as the source items' data; setUseOriginalSource and validateMenuItem compare against
// them.
constexpr qint64 kOriginalImageTag = 0, kPreviousLayerTag = 1;

}  // namespace

std::unique_ptr<VXLayerPropertiesCellView> VXLayerPropertiesCellView::makeCell() {
    auto cell = std::make_unique<VXLayerPropertiesCellView>();
    cell->awakeFromNib();
    return cell;
}

VXLayerPropertiesCellView::VXLayerPropertiesCellView(QWidget* parent) : VXCellView(parent) {
    resize(kCellWidth, kCellHeight);
    // Two rows, the blend mode above the source (model space, y up).
    blendModeButton_ = makePopUp(this, QRectF(120, 30, 130, 20));
    useOriginalSourceButton_ = makePopUp(this, QRectF(120, 6, 130, 20));
    // Labels count y down, buttons y up: in a cell 56 high, the button at model y 30 has its top
    // at 56 - 30 - 20 = 6, level with this label.
    blendModeLabel_ = makeLabel(this, vx::localized("Blend Mode:"), QRectF(10, 6, 104, 20));
    useOriginalSourceLabel_ = makeLabel(this, vx::localized("Source:"), QRectF(10, 30, 104, 20));
}

VXLayerPropertiesCellView::~VXLayerPropertiesCellView() = default;

void VXLayerPropertiesCellView::awakeFromNib() {
    blendModeButton_->setPopUpMenu(buildBlendModeMenu());
    useOriginalSourceButton_->setPopUpMenu(buildSourceMenu());
    ownEnabledToken_ = observe(kEnabledKey, [this](std::string_view) { validateUI(); });
    validateUI();
}

QMenu* VXLayerPropertiesCellView::buildBlendModeMenu() {
    auto* menu = new QMenu(this);
    const std::int32_t current = currentLayer_ ? currentLayer_->blendMode() : 0;
    for (int i = 0; i < kVXMenuBlendModeCount; ++i) {
        const std::int32_t mode = Quorral_Blend_Modes[i];
        QAction* item = menu->addAction(vx::localized(ZR_BlendName(mode)));
        // The item carries the mode itself, not its position in the table, so selectBlendMode can
        // pass it straight to the layer.
        item->setData(qint64(mode));
        item->setCheckable(true);
        item->setChecked(mode == current);
        connect(item, &QAction::triggered, this, [this, item] { selectBlendMode(item); });
    }
    // Choosing a checkable item flips its mark, even if it was already the current one. Setting
    // the marks from the layer before each showing puts that right.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    return menu;
}

QMenu* VXLayerPropertiesCellView::buildSourceMenu() {
    auto* menu = new QMenu(this);
    for (auto [key, tag] : {std::pair{"Original Image", kOriginalImageTag}, std::pair{"Previous Layer", kPreviousLayerTag}}) {
        QAction* item = menu->addAction(vx::localized(key, key));
        item->setData(tag);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { setUseOriginalSource(item); });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    return menu;
}

// The old observers are dropped before the old layer can be released, since they are registered
// under its raw address. Holding the new layer keeps its address valid for as long as the new
// observers need it. Null is allowed and leaves nothing observed.
void VXLayerPropertiesCellView::setCurrentLayer(std::shared_ptr<VXLayer> layer) {
    blendToken_ = vx::ObserverToken();
    sourceToken_ = vx::ObserverToken();
    currentLayer_ = std::move(layer);
    if (currentLayer_) {
        auto& center = vx::NotificationCenter::defaultCenter();
        blendToken_ = vx::ObserverToken(center.addObserver(kVXLayerDidChangeBlendModeNotification, currentLayer_.get(),
                                                           [this](const vx::Notification&) { validateUI(); }));
        sourceToken_ = vx::ObserverToken(center.addObserver(kVXLayerDidChangeSourceNotification, currentLayer_.get(),
                                                            [this](const vx::Notification&) { validateUI(); }));
    }
    validateUI();
}

// The titles are refreshed even when there is no layer to change, so they show the actual state
// rather than the choice.
void VXLayerPropertiesCellView::selectBlendMode(QAction* item) {
    if (item && currentLayer_) currentLayer_->setBlendMode(std::int32_t(item->data().toLongLong()));
    validateUI();
}

void VXLayerPropertiesCellView::setUseOriginalSource(QAction* item) {
    if (item && currentLayer_) currentLayer_->setUseOriginalSource(item->data().toLongLong() == kOriginalImageTag);
    validateUI();
}

// The first layer of the stack is the bottom one: with layers A, B, C only A turns the cell off.
// Without a controller or a layer, the base's state alone decides.
bool VXLayerPropertiesCellView::enabled() const {
    if (!VXCellView::enabled()) return false;
    auto controller = VXPanelContext::currentLayerController();
    if (!controller || !currentLayer_) return true;
    const auto& layers = controller->layers();
    return layers.empty() || layers.front() != currentLayer_;
}

// With no layer the titles show mode 0 and "Previous Layer".
void VXLayerPropertiesCellView::validateUI() {
    const std::int32_t mode = currentLayer_ ? currentLayer_->blendMode() : 0;
    blendModeButton_->setTitle(vx::localized(ZR_BlendName(mode)));
    const bool original = currentLayer_ && currentLayer_->useOriginalSource();
    useOriginalSourceButton_->setTitle(original ? vx::localized("Original Image", "Original Image")
                                                : vx::localized("Previous Layer", "Previous Layer"));
    const bool on = enabled();
    labelsAlpha_ = on ? 1.0 : 0.4;
    // The style sheet takes alpha as 0 to 255, so 0.4 becomes 102.
    const QString style = QStringLiteral("color: rgba(220, 220, 220, %1);").arg(int(std::lround(labelsAlpha_ * 255)));
    blendModeLabel_->setStyleSheet(style);
    useOriginalSourceLabel_->setStyleSheet(style);
    blendModeButton_->setButtonEnabled(on);
    useOriginalSourceButton_->setButtonEnabled(on);
}

// The item's parent tells which menu it belongs to; the tag cannot, since blend mode 0 and the
// "Original Image" tag are the same number. Without a layer, items of both menus are unchecked.
bool VXLayerPropertiesCellView::validateMenuItem(QAction* item) const {
    if (!item) return true;
    const qint64 tag = item->data().toLongLong();
    const QMenu* menu = qobject_cast<QMenu*>(item->parent());
    if (menu && menu == blendModeButton_->popUpMenu())
        item->setChecked(currentLayer_ && tag == currentLayer_->blendMode());
    else if (menu && menu == useOriginalSourceButton_->popUpMenu())
        item->setChecked(currentLayer_ && tag == (currentLayer_->useOriginalSource() ? kOriginalImageTag : kPreviousLayerTag));
    return true;
}

void VXLayerPropertiesCellView::validateMenu(QMenu* menu) const {
    for (QAction* item : menu->actions()) validateMenuItem(item);
}

}  // namespace vx::ui
