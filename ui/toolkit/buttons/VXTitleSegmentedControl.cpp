/*
 * Keeps a list of titles and a selected index, and turns them into tab buttons lazily. setTitles
 * only drops the old buttons and asks for a layout; layoutSubviews then builds the new ones and
 * places them, and later layouts just place them again. A click arrives in buttonPushed, which
 * sends the action if the selection really moved.
 */
#include "ui/toolkit/buttons/VXTitleSegmentedControl.h"

#include <algorithm>
#include <cmath>

namespace vx::ui {

VXTitleSegmentedControl::VXTitleSegmentedControl(QWidget* parent) : VXControl(parent) {}

QRectF VXTitleSegmentedControl::tabFrame(int index, int count, double width, double height) {
    // The last tab takes up the rounding: 100 wide with 3 tabs gives tabs at 0, 33 and 66, the
    // first two 33 wide and the last 34.
    const double w = std::floor(width / count);
    const double x = index * w;
    return QRectF(x, 0, index == count - 1 ? width - x : w, height);
}

std::string VXTitleSegmentedControl::skinBase(int index, int count) {
    // Tested first, so a single tab, both first and last, gets "tab_default".
    if (index == 0) return "tab_default";
    if (index == count - 1) return "tab_user";
    return "tab_favorites";
}

void VXTitleSegmentedControl::setTitles(const QStringList& titles) {
    if (titles == titles_) return;
    for (VXButton* b : buttons_) delete b;
    buttons_.clear();
    titles_ = titles;
    setNeedsLayout();
}

// The index is stored even while no buttons exist; layoutSubviews applies it when it builds them.
void VXTitleSegmentedControl::setSelectedSegmentIndex(qint64 index) {
    selected_ = index;
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setPushed(qint64(i) == index);
}

void VXTitleSegmentedControl::buttonPushed(VXAbstractButton* sender) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    if (it == buttons_.end()) return;
    const qint64 previous = selected_;
    setSelectedSegmentIndex(it - buttons_.begin());
    if (selected_ != previous) sendAction();
}

void VXTitleSegmentedControl::layoutSubviews() {
    VXControl::layoutSubviews();
    const int n = int(titles_.size());
    // An empty buttons_ is the signal to build, which is why setTitles must clear it.
    if (buttons_.empty()) {
        for (int i = 0; i < n; ++i) {
            auto* b = new VXButton(this);
            const std::string base = skinBase(i, n);
            b->setTitle(titles_[i]);
            b->setFontSize(13);
            b->setTextOffset(QPointF(1, 4));
            b->setSelectedFontColor(QColor::fromRgbF(1, 217 / 255.0f, 111 / 255.0f, 1));
            b->setThreePartNames(base, base + "_on");
            b->setBehavior(VXAbstractButton::Momentary);
            b->setTarget(this);
            b->setAction(VXSelector<VXAbstractButton>::of(&VXTitleSegmentedControl::buttonPushed));
            b->setPushed(i == selected_);
            b->show();
            buttons_.push_back(b);
        }
    }
    for (int i = 0; i < int(buttons_.size()); ++i) buttons_[size_t(i)]->setModelFrame(tabFrame(i, n, width(), height()));
}

}  // namespace vx::ui
