/*
 * Hosts the background strip and the tiles, and carries the model's reports to them. Tiles write
 * pointer and click changes into the model, which calls back through two handlers: one repaints or
 * fades what changed, the other sends the bar's own action. cells_[i] must stay the tile built for
 * model index i, because reports are matched by position. Resizing moves the tiles and does not
 * rebuild them.
 */
#include "ui/canvas/bars/VXNumbersBarView.h"

#include "ui/canvas/bars/VXNumbersBarCell.h"
#include "ui/toolkit/backdrops/VXBackgroundView.h"

#include <QMouseEvent>
#include <QVariantAnimation>

namespace vx::ui {

namespace {
bool animationsEnabled = true;
}

void VXNumbersBarView::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

VXNumbersBarView::VXNumbersBarView(QWidget* parent) : VXView(parent) {
    model_.setAction([this] { sendAction(); });
    model_.setChangedHandler([this](int index) { modelChanged(index); });
    configureBackgroundView();
    positionCells();
}

VXNumbersBarView::~VXNumbersBarView() {
    // Cut off before the members go, so a late model change cannot call into a bar being
    // destroyed.
    model_.setAction(nullptr);
    model_.setChangedHandler(nullptr);
}

std::vector<VXNumbersBarView::ZoneColor> VXNumbersBarView::contentColors() {
    std::vector<ZoneColor> out;
    for (const auto& c : VXNumbersBarModel::contentColors())
        out.push_back({float(c.red) / 255.0f, float(c.green) / 255.0f, float(c.blue) / 255.0f});
    return out;
}

void VXNumbersBarView::configureBackgroundView() {
    // Created before the tiles so that it lies beneath them: Qt stacks a later sibling on top.
    backgroundView_ = new VXBackgroundView(this);
    backgroundView_->setGeometry(rect());
    backgroundView_->setBackgroundFill(QColor::fromRgbF(0, 0, 0, float(VXNumbersBarModel::kBackgroundAlpha)));
}

void VXNumbersBarView::positionCells() {
    for (VXNumbersBarCell* cell : cells_) delete cell;
    cells_.clear();
    const auto frames = VXNumbersBarModel::cellFrames(QSizeF(width(), height()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto* cell = new VXNumbersBarCell(&model_, i, this);
        cell->setModelFrame(frames[i]);
        cell->setAlphaValue(model_.cells()[i].alpha);
        cell->show();
        cells_.push_back(cell);
    }
}

void VXNumbersBarView::layoutSubviews() {
    VXView::layoutSubviews();
    if (backgroundView_) backgroundView_->setGeometry(rect());
    const auto frames = VXNumbersBarModel::cellFrames(QSizeF(width(), height()));
    // A layout pass that comes before the tiles exist finds cells_ empty and moves nothing.
    for (std::size_t i = 0; i < cells_.size() && i < frames.size(); ++i) cells_[i]->setModelFrame(frames[i]);
}

void VXNumbersBarView::fade(VXView* view, double alpha) {
    if (!animationsEnabled) {
        view->setAlphaValue(alpha);
        return;
    }
    // A new fade replaces the one under way.
    for (auto* running : view->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly)) {
        running->stop();
        running->deleteLater();
    }
    auto* animation = new QVariantAnimation(view);
    // Starts from the view's present alpha, so a fade reversed at 0.4 goes on from 0.4 without a
    // jump, still over the full duration.
    animation->setStartValue(view->alphaValue());
    animation->setEndValue(alpha);
    animation->setDuration(kFadeMilliseconds);
    QPointer<VXView> target(view);
    QObject::connect(animation, &QVariantAnimation::valueChanged, view, [target](const QVariant& v) {
        if (target) target->setAlphaValue(v.toDouble());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXNumbersBarView::modelChanged(int index) {
    if (index < 0) {
        fade(backgroundView_, model_.backgroundAlpha());
        return;
    }
    if (std::size_t(index) >= cells_.size()) return;
    VXNumbersBarCell* cell = cells_[std::size_t(index)];
    // Hover and selection changes leave the target alpha as it is, so a tile already there is only
    // repainted.
    if (cell->alphaValue() != model_.cells()[std::size_t(index)].alpha) fade(cell, model_.cells()[std::size_t(index)].alpha);
    cell->setNeedsDisplay();
}

// The bar itself takes no clicks; the tiles do.
void VXNumbersBarView::mousePressEvent(QMouseEvent* event) { event->accept(); }
// Qt hands an unaccepted mouse event on to the parent widget, so accepting it ends it at the bar.
void VXNumbersBarView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VXNumbersBarView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vx::ui
