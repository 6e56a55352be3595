/*
 * Lays out a group's header row from child widgets and turns clicks into actions for the target.
 * The picture, triangle and title let the mouse through, so clicks on them reach mousePressEvent,
 * which flips the triangle and sends the left action; the two buttons call stateChanged and
 * onReset, which pass the event on. Expanded, checked and enabled have no fields here but are read
 * from the triangle and the check box. Hover, check changes, a new item and parameter value
 * changes end in updateTextColor.
 */
#include "ui/panels/adjust/VXOutlineHeaderView.h"

#include "engine/VXGroup.h"
#include "engine/VXParameter.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/backdrops/VXStretchImageView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/outline/VXOutlineDisclosureView.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>

namespace vx::ui {

namespace {

QImage named(const char* name) {
    auto skins = SkinProvider::shared();
    return skins ? skins->image(name) : QImage();
}

}  // namespace

std::unique_ptr<VXOutlineHeaderView> VXOutlineHeaderView::makeCell() { return std::make_unique<VXOutlineHeaderView>(); }

VXOutlineHeaderView::VXOutlineHeaderView(QWidget* parent) : VXCellView(parent) {
    resize(260, kHeight);
    imageView_ = new VXStretchImageView(named("header"), this);
    imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (imageView_->image().isNull()) setBackgroundColor(QColor(58, 58, 58));
    disclosureView_ = new VXOutlineDisclosureView(this);
    disclosureView_->setImageName("arrow_group");
    disclosureView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    disclosureView_->setExpandable(true);
    title_ = new QLabel(this);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = title_->font();
    font.setPixelSize(12);
    font.setBold(true);
    title_->setFont(font);
    auto* shadow = new QGraphicsDropShadowEffect(title_);
    shadow->setColor(QColor(0, 0, 0, int(0.75 * 255)));
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    title_->setGraphicsEffect(shadow);
    stateButton_ = new VXButton(this);
    stateButton_->setBehavior(VXAbstractButton::Toggle);
    stateButton_->setImageNames("panel_checkbox", "panel_checkbox_on");
    stateButton_->setTarget(this);
    stateButton_->setAction(VXSelector<VXAbstractButton>::of(&VXOutlineHeaderView::stateChanged));
    resetButton_ = new VXButton(this);
    resetButton_->setTitle(QStringLiteral("Reset"));
    resetButton_->setFontSize(10);
    resetButton_->setTarget(this);
    resetButton_->setAction(VXSelector<VXAbstractButton>::of(&VXOutlineHeaderView::onReset));
    resetButton_->setHidden(true);
    // Qt holds back the resize event of a widget not yet shown, so the children are placed here
    // and not left to resizeEvent.
    layoutHeader();
    updateTextColor();
}

VXOutlineHeaderView::~VXOutlineHeaderView() = default;

void VXOutlineHeaderView::resizeEvent(QResizeEvent* event) {
    VXCellView::resizeEvent(event);
    layoutHeader();
}

// The triangle and title keep a fixed x while the buttons follow the right edge. At 260 by 30 the
// title ends at 176, the reset button covers 178 to 224 and the check box 232 to 250; below a
// width of 258 the reset button reaches into the title.
void VXOutlineHeaderView::layoutHeader() {
    const int w = width(), h = height();
    imageView_->setGeometry(0, 0, w, h);
    disclosureView_->setGeometry(8, (h - 12) / 2, 12, 12);
    title_->setGeometry(26, 0, 150, h);
    stateButton_->setGeometry(w - 28, (h - 18) / 2, 18, 18);
    resetButton_->setGeometry(w - 82, (h - 18) / 2, 46, 18);
}

bool VXOutlineHeaderView::expanded() const { return disclosureView_->expanded(); }

void VXOutlineHeaderView::setExpanded(bool expanded) { disclosureView_->setExpanded(expanded, false); }

bool VXOutlineHeaderView::checked() const { return stateButton_->pushed(); }

// Ignored while the header is disabled, so a caller that changes both must enable first.
void VXOutlineHeaderView::setChecked(bool checked) {
    if (!enabled()) return;
    stateButton_->setPushed(checked);
    updateTextColor();
}

bool VXOutlineHeaderView::enabled() const { return stateButton_->buttonEnabled(); }

// Compares with the check box's own state and passes a real change on to the triangle, the reset
// button and the cell base. Disabling also makes setResetButtonHidden ignore requests until the
// header is enabled again.
void VXOutlineHeaderView::setEnabled(bool enabled) {
    if (enabled == stateButton_->buttonEnabled()) return;
    stateButton_->setButtonEnabled(enabled);
    disclosureView_->setExpandable(enabled);
    setResetButtonShouldBeHidden(!enabled);
    resetButton_->setButtonEnabled(enabled);
    VXCellView::setEnabled(enabled);
}

bool VXOutlineHeaderView::showsRightItem() const { return stateButton_->alphaValue() == 1.0; }

void VXOutlineHeaderView::setShowsRightItem(bool shows) { stateButton_->setAlphaValue(shows ? 1.0 : 0.0); }

void VXOutlineHeaderView::setResetButtonShouldBeHidden(bool hidden) {
    if (hidden == resetButtonShouldBeHidden_) return;
    resetButtonShouldBeHidden_ = hidden;
    // Only the flag: whatever the button shows stays until requests count again.
}

void VXOutlineHeaderView::setResetButtonHidden(bool hidden) {
    // A request made now is dropped, not remembered; the caller has to repeat it once the flag is
    // cleared.
    if (resetButtonShouldBeHidden_) return;
    resetButton_->setHidden(hidden);
}

void VXOutlineHeaderView::setTitle(const QString& title) { title_->setText(title); }

QString VXOutlineHeaderView::title() const { return title_->text(); }

void VXOutlineHeaderView::setItem(std::shared_ptr<vx::Observable> item) {
    // The old group's observers go first, so its value changes no longer recolour this header.
    valueTokens_.clear();
    VXCellView::setItem(std::move(item));
    if (auto group = std::dynamic_pointer_cast<VXGroup>(this->item())) {
        // Copied once: the observers below follow parameter values, not the group's expanded flag.
        setExpanded(group->expanded());
        for (const auto& p : group->parameters())
            valueTokens_.push_back(p->observe(VXParameter::kValueKey, [this](std::string_view) { updateTextColor(); }));
    }
    updateTextColor();
}

// The order decides: editing beats hover, and hover beats the check box. An unchecked header is
// white under the pointer and goes back to grey 90 when it leaves.
QColor VXOutlineHeaderView::textColor() const {
    if (isEditing()) return QColor(Qt::black);
    if (mouseInside_) return textColourMouseOver();
    return checked() ? textColourDefault() : textColourInactive();
}

void VXOutlineHeaderView::updateTextColor() {
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, textColor());
    title_->setPalette(palette);
    // Also as a style sheet: one on an enclosing panel would win over the palette.
    title_->setStyleSheet(QString("color: %1;").arg(textColor().name()));
}

QColor VXOutlineHeaderView::titleColor() const { return title_->palette().color(QPalette::WindowText); }

void VXOutlineHeaderView::stateChanged(VXAbstractButton*) {
    updateTextColor();
    sendRightAction();
}

void VXOutlineHeaderView::onReset(VXAbstractButton*) {
    // The target receives the header, not the button, as sender; without a reset action the click
    // does nothing more.
    if (resetAction_) resetAction_.perform(target(), this);
}

void VXOutlineHeaderView::setMouseInside(bool inside) {
    mouseInside_ = inside;
    disclosureView_->setImageName(inside ? "arrow_group_over" : "arrow_group");
    updateTextColor();
}

void VXOutlineHeaderView::enterEvent(QEnterEvent* event) {
    VXCellView::enterEvent(event);
    setMouseInside(true);
}

void VXOutlineHeaderView::leaveEvent(QEvent* event) {
    VXCellView::leaveEvent(event);
    setMouseInside(false);
}

void VXOutlineHeaderView::mousePressEvent(QMouseEvent* event) {
    if (!enabled() || event->button() != Qt::LeftButton) {
        VXCellView::mousePressEvent(event);
        return;
    }
    // The title area: from the header's origin to the title field's far corner (y up).
    const QPointF p = modelPointFromQt(event->position());
    const QRectF field = qtRectFromModel(QRectF(title_->geometry()));
    // The title fills the row's height, so at 30 points the area is 176 wide (26 + 150) and 30
    // high, triangle included. A left click farther right ends here without an action.
    const QRectF area(0, 0, field.x() + field.width(), field.y() + field.height());
    if (!area.contains(p)) return;
    // Flipped before sending, so a target that asks expanded() sees the new state.
    disclosureView_->setExpanded(!disclosureView_->expanded(), false);
    sendLeftAction();
}

}  // namespace vx::ui
