/*
 * Keeps a row of tagged buttons acting as one choice. The segments are the control's VXButton
 * children, looked up afresh when needed, so no separate list has to be kept in step. They must be
 * added before initialize, which wires their clicks to onSegmentClick and selects the first one.
 * selectedSegmentTag_ holds the choice, and adjustSegmentsStates carries it over to the buttons.
 */
#include "ui/panels/textures/VXDirtAndScratchesGroupSelectionControl.h"

#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QGraphicsDropShadowEffect>

namespace vx::ui {

VXDirtAndScratchesGroupSelectionControl::VXDirtAndScratchesGroupSelectionControl(QWidget* parent) : VXView(parent) {}

// A null button or one without the property gives 0, the same as a segment tagged 0.
qint64 VXDirtAndScratchesGroupSelectionControl::tagOf(const QObject* button) {
    return button ? button->property("tag").toLongLong() : 0;
}

VXButton* VXDirtAndScratchesGroupSelectionControl::addSegment(const std::string& image, const std::string& pushedImage,
                                                              qint64 tag) {
    // Taken before the new button exists, so back() is the previous segment. QRect's right() is x
    // + width - 1, hence the + 1: a segment 52 wide at 0 puts the next at 52.
    const auto list = segments();
    const int x = list.empty() ? 0 : list.back()->geometry().right() + 1;
    QSizeF size = SkinProvider::shared()->sizeOf(image);
    if (!size.isValid()) size = QSizeF(52, 22);
    auto* b = new VXButton(this);
    b->setImageNames(image, pushedImage);
    b->setProperty("tag", tag);
    b->setGeometry(x, 0, int(size.width()), int(size.height()));
    return b;
}

std::vector<VXButton*> VXDirtAndScratchesGroupSelectionControl::segments() const {
    std::vector<VXButton*> out;
    for (QObject* child : children())
        if (auto* b = dynamic_cast<VXButton*>(child)) out.push_back(b);
    return out;
}

void VXDirtAndScratchesGroupSelectionControl::initialize() {
    const auto list = segments();
    for (VXButton* b : list) {
        b->setTarget(this);
        b->setAction(VXSelector<VXAbstractButton>::of(&VXDirtAndScratchesGroupSelectionControl::onSegmentClick));
        auto* shadow = new QGraphicsDropShadowEffect(b);
        shadow->setColor(Qt::black);
        shadow->setOffset(1, 1);  // (1, −1) in y-up space
        shadow->setBlurRadius(0);
        b->setGraphicsEffect(shadow);
        b->setBehavior(VXAbstractButton::Momentary);
        b->setPushed(false);
    }
    selectedSegmentTag_ = list.empty() ? 0 : tagOf(list.front());
    adjustSegmentsStates();
}

void VXDirtAndScratchesGroupSelectionControl::onSegmentClick(VXAbstractButton* sender) {
    const qint64 tag = tagOf(sender);
    const bool changed = tag != selectedSegmentTag_;
    selectedSegmentTag_ = tag;
    // Runs for a repeated click too, so the selected segment stays pushed.
    adjustSegmentsStates();
    if (changed) action_.perform(target_.data(), this);
}

void VXDirtAndScratchesGroupSelectionControl::adjustSegmentsStates() {
    for (VXButton* b : segments()) b->setPushed(tagOf(b) == selectedSegmentTag_);
}

// Selecting from code sends no action, so the caller refreshes whatever depends on the tag.
void VXDirtAndScratchesGroupSelectionControl::setSelectedSegmentTag(qint64 tag) {
    if (tag == selectedSegmentTag_) return;
    selectedSegmentTag_ = tag;
    adjustSegmentsStates();
}

}  // namespace vx::ui
